// The embedded blocks of the automaton: each is opened with its own reader,
// which is deleted after use.
#include "recognizer/lexicon/automaton/fsm_internal.h"

namespace fsm {

QxResult openBlock(const void* block, uint32_t size, uint32_t type, BinBlockReader** reader) {
  *reader = nullptr;
  QxResult r = BinBlock_Validate(block, size, 0, type,
                                 kBinBlockCheckType | kBinBlockCheckVersion | kBinBlockCheckForeignOrder);
  if (r != 0) return r;
  BinBlockReader* made = allocate<BinBlockReader>();
  if (!made) return fail(kErrOutOfMemory);
  if ((r = BinBlockReader_Con(made, block, size)) != 0) {
    HeapObject__Delete(made);
    return r;
  }
  *reader = made;
  return 0;
}

QxResult chunk(BinBlockReader* reader, uint32_t id, uint32_t minimum, const uint8_t** payload, uint32_t* size) {
  void* p = nullptr;
  const QxResult r = BinBlockReader_FindChunk(reader, id, &p, size);
  if (r != 0) return r;
  if (*size < minimum) return fail(kErrBadData);
  *payload = static_cast<const uint8_t*>(p);
  return 0;
}

}  // namespace fsm
