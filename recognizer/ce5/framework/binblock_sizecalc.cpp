// BinBlockSizeCalc of the older framework variant: the size a block will
// need, computed before it is built.
#include "recognizer/ce5/framework/binblock.h"
#include "runtime/qx_edition.h"

namespace {

// Adds up the bytes a block will occupy from payload sizes alone, without touching any chunk data.
// The constructor checks the alignment and fixes it for the object's life, each AddChunk call adds
// one chunk to a running sum, and the two getters read that sum without or with the block header.
// Construction must have succeeded before sizes are added.
BinBlockSizeCalcClass g_calcClass;

BinBlockSizeCalc* self(void* object) { return static_cast<BinBlockSizeCalc*>(object); }

}  // namespace

extern "C" {

const BinBlockSizeCalcClass* BinBlockSizeCalc_GetClass(void) { return &g_calcClass; }

void BinBlockSizeCalc_InitClass(void* object) {
  // HeapObject_Term is enough here, because the object holds plain numbers and no memory of its
  // own.
  ooc5::beginSetup(&g_calcClass, sizeof g_calcClass, object, sizeof(ClassDescriptor), sizeof(BinBlockSizeCalc),
                   "BinBlockSizeCalc", HeapObject_Term);
  g_calcClass.calc.AddChunk = BinBlockSizeCalc_AddChunk;
  g_calcClass.calc.GetChunksSize = BinBlockSizeCalc_GetChunksSize;
  g_calcClass.calc.GetTotalSize = BinBlockSizeCalc_GetTotalSize;
}

QxResult BinBlockSizeCalc_Con(void* object, uint32_t alignment) {
  QxResult r = HeapObject_Con(object);
  if (r & 0x80000000u) return r;
  // Must run while word 0 still holds the HeapObject descriptor that HeapObject_Con installed,
  // since beginSetup takes the base class from there.
  if (g_calcClass.object.instanceSize == 0) BinBlockSizeCalc_InitClass(object);
  ooc5::setClass(object, &g_calcClass);
  BinBlockSizeCalc* c = self(object);
  c->chunkBytes = 0;
  c->alignment = alignment;
  c->chunkHeadSize = 0;
  if (!binblock::validAlignment(alignment)) return qx::result(0x80002012);
  c->chunkHeadSize = uint32_t(binblock::chunkHeadSize(alignment));
  return 0;
}

void BinBlockSizeCalc_AddChunk(void* object, uint32_t payloadSize) {
  BinBlockSizeCalc* c = self(object);
  c->chunkBytes += uint32_t(binblock::chunkBytes(payloadSize, c->alignment));
}

uint32_t BinBlockSizeCalc_GetChunksSize(void* object) { return self(object)->chunkBytes; }

uint32_t BinBlockSizeCalc_GetTotalSize(void* object) {
  BinBlockSizeCalc* c = self(object);
  // The header is added on reading and never stored, so more chunks may follow and the total be
  // asked for again; with no chunks the answer is the header size alone.
  return c->chunkBytes + uint32_t(binblock::headerSize(c->alignment));
}

}  // extern "C"
