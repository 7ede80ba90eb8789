// The object-state block check of the decorators.
#include "recognizer/api/decorators/state_block_check.h"

#include "recognizer/framework/binblock.h"
#include "recognizer/framework/decorator_checks.h"

namespace apideco {

namespace {

// Screens an object-state block before a decorated object receives it. openStateBlock checks the
// arguments, memory, type and version, and checkNames then compares the language names.
// checkStateBlock runs them in that order, makes the call only after 0, and closes the reader
// last.
constexpr uint32_t kStateBlockType = 96;

}  // namespace

QxResult openStateBlock(const void* data, uint32_t size, const StateBlockWords& words, BinBlockReader* reader,
                        bool* opened) {
  *opened = false;
  if (!data && size != 0) return words.invalid;
  if (words.strict && data && size == 0) return words.invalid;
  // Leaves opened false, so the caller skips the name check and has no reader to close.
  if (!data) return 0;
  QxResult r = ooc::readable(data, size);
  if (r != 0) return r;
  if ((r = BinBlockReader_Con(reader, data, size)) != 0) return r;
  *opened = true;
  // opened is already true, so the caller closes the reader on this answer too.
  if (BinBlockReader_GetType(reader) != kStateBlockType) return 1;
  if (!BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(reader), BinBlock_GetRequiredVersion(kStateBlockType)))
    return words.incompatible;
  return 0;
}

QxResult checkNames(const void* data, uint32_t size, const StateBlockWords& words, const char* language) {
  BinBlockReader reader;
  // Uses a second reader of its own, closed below on each path that opened it.
  if (BinBlockReader_Con(&reader, data, size) != 0) return words.unreadable;
  QxResult r = 0;
  // A block without a name table passes, even when nameRequired is set.
  if (BinBlockReader_HasChunk(&reader, kBinBlockNameTableId)) {
    void* table = nullptr;
    uint32_t bytes = 0;
    if (BinBlockReader_FindChunk(&reader, kBinBlockNameTableId, &table, &bytes) != 0) r = words.unreadable;
    else if (!language) r = words.nameRequired ? words.unreadable : 0;
    else if (BinBlock_CheckName(data, size, kBinBlockNameEntryId, language) != 0) r = words.otherLanguage;
  }
  BinBlockReader_Term(&reader);
  return r;
}

}  // namespace apideco
