// BinBlockSizeCalc: the size a block will need, computed before it is built.
#include "recognizer/framework/binblock_layout.h"

namespace {

// Adds up what each payload will take in a block, with the same rounding the editor uses, so a
// buffer can be sized before any chunk is written. Con sets the alignment, AddChunk is called once
// per planned chunk, and the two size getters can be read at any point.
BinBlockSizeCalc* self(void* object) { return static_cast<BinBlockSizeCalc*>(object); }

}  // namespace

extern "C" {

constexpr BinBlockSizeCalcClass BinBlockSizeCalc_Class = {
    {sizeof(BinBlockSizeCalc), &HeapObject_Class.desc, "BinBlockSizeCalc"},
    ooc::kHeapObjectSlots,
    {BinBlockSizeCalc_AddChunk, BinBlockSizeCalc_GetChunksSize, BinBlockSizeCalc_GetTotalSize}};

const ClassDescriptor* BinBlockSizeCalc_GetClass(void) { return &BinBlockSizeCalc_Class.desc; }

QxResult BinBlockSizeCalc_Con(void* object, uint32_t alignment) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  BinBlockSizeCalc* c = self(object);
  c->chunkBytes = 0;
  c->alignment = alignment;
  c->chunkHeadSize = 0;
  ooc::setClass(object, &BinBlockSizeCalc_Class);
  if (!binblock::validAlignment(alignment)) return qx::result(0x80002012);
  c->chunkHeadSize = uint32_t(binblock::chunkHeadSize(alignment));
  return 0;
}

void BinBlockSizeCalc_AddChunk(void* object, uint32_t payloadSize) {
  BinBlockSizeCalc* c = self(object);
  // Counts head, payload and padding: 5 bytes at alignment 4 add 8 + 8 = 16.
  c->chunkBytes += uint32_t(binblock::chunkBytes(payloadSize, c->alignment));
}

// Fits as the initial size for BinBlockEditor_ConNew, which adds the header itself.
uint32_t BinBlockSizeCalc_GetChunksSize(void* object) { return self(object)->chunkBytes; }

// Includes the aligned header, as a caller's buffer for BinBlockEditor_ConBuffer must: 16 bytes of
// chunks at alignment 4 give 40.
uint32_t BinBlockSizeCalc_GetTotalSize(void* object) {
  BinBlockSizeCalc* c = self(object);
  return c->chunkBytes + uint32_t(binblock::headerSize(c->alignment));
}

}  // extern "C"
