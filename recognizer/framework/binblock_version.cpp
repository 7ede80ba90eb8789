// The format versions each block type requires, and block validation.
#include "recognizer/framework/binblock_layout.h"

using binblock::versionWord;

extern "C" {

// A type without a case answers 0 instead of failing, and BinBlock_Validate passes that 0 on as
// the required version.
uint32_t BinBlock_GetRequiredVersion(uint32_t type) {
  switch (type) {
    case 16:
      return versionWord(1, 2, 0);
    case 32: case 48: case 64: case 96: case 128: case 176: case 192: case 208:
    case 224: case 240: case 256: case 272: case 288: case 304: case 320:
      return versionWord(1, 0, 0);
    case 80: case 112:
      return versionWord(2, 0, 0);
    case 144: case 160:
      return versionWord(2, 1, 0);
    default:
      return 0;
  }
}

int BinBlock_IsVersionCompatible(uint32_t stored, uint32_t required) {
  return binblock::versionCompatible(stored, required);
}

// The first failing check decides the answer: a block wrong in both type and size gives
// 0x80003651, never 0x80002106. With no flag set, only the pointer, its 4-byte alignment and the
// reader's own construction and termination can fail.
QxResult BinBlock_Validate(const void* block, size_t length, uint32_t expectedSize, uint32_t expectedType,
                           uint32_t flags) {
  if (!block) return qx::result(0x80002006);
  if (reinterpret_cast<uintptr_t>(block) % 4 != 0) return qx::result(0x80002010);
  BinBlockReader reader;
  // A reader that failed to construct is not terminated; every later path goes through
  // BinBlockReader_Term.
  QxResult r = BinBlockReader_Con(&reader, block, length);
  if (r != 0) return r;
  QxResult failure = 0;
  // The version check further down looks up expectedType, not the type stored in the block, so it
  // depends on this check to establish that the two agree.
  if ((flags & kBinBlockCheckType) && BinBlockReader_GetType(&reader) != expectedType)
    failure = qx::result(0x80003651);
  else if ((flags & kBinBlockCheckSize) && BinBlockReader_GetSize(&reader) != expectedSize)
    failure = qx::result(0x80002106);
  else if ((flags & kBinBlockCheckVersion) &&
           !BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(&reader), BinBlock_GetRequiredVersion(expectedType)))
    failure = qx::result(0x80003648);
  else if ((flags & kBinBlockCheckCharWidth) && BinBlockReader_GetEncoding(&reader, nullptr, nullptr) != 2)
    failure = qx::result(0x80003653);
  else if ((flags & kBinBlockCheckAlignment) && BinBlockReader_GetAlignment(&reader) != 4)
    failure = qx::result(0x80003649);
  else if ((flags & kBinBlockCheckForeignOrder) && BinBlockReader_IsForeignOrder(&reader))
    failure = qx::result(0x80003652);
  // The reader is terminated even after a failed check, and the check's word outranks a failure
  // from the termination.
  const QxResult term = BinBlockReader_Term(&reader);
  return failure ? failure : term;
}

}  // extern "C"
