// The 24-slot accessor over a compiled context image. The slots read the
// image as it stands; ctxdata_ContextCreate has checked its layout.
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_layout.h"

using ctximage::headerWord;

namespace {

const uint8_t* bytes(const ContextImageAccessor* a) { return static_cast<const uint8_t*>(a->image); }
uint32_t word(const ContextImageAccessor* a, uint32_t w) { return headerWord(bytes(a), w, false); }

// Makes a header word number into a plain function, so that reading a word fits a slot of the
// accessor table.
template <uint32_t W>
uint32_t wordSlot(const ContextImageAccessor* a) {
  return word(a, W);
}

uint32_t constantOne(const ContextImageAccessor*) { return 1; }

const void* entryItemTable(const ContextImageAccessor* a) {
  const uint8_t* p = bytes(a);
  const uint32_t pool = word(a, ctximage::kPoolLength);
  const uint32_t items = word(a, ctximage::kItemCount);
  // With no pool units and no items the pool is empty and this byte belongs to array A, whose
  // first bound is entries + 1. Two entries would put a 3 there, which could pass for the byte
  // pool mark, so the counts are tested first.
  const bool bytePool = (pool + uint64_t(items) > 0) && p[kCtxHeaderBytes] == ctximage::kBytePoolMark;
  // A byte pool takes its mark byte plus one byte per unit, rounded up to 4: length 5 gives (5 +
  // 4) & ~3 = 8. A 16-bit pool also stores one kind unit per item: length 5 with 2 items gives 14
  // bytes, rounded to 16.
  const uint32_t poolBytes =
      bytePool ? ((pool + 4) & ~3u) : ctximage::align4(2 * (uint64_t(pool) + items));
  return p + kCtxHeaderBytes + poolBytes;
}

const void* entryFlags(const ContextImageAccessor* a) {
  return static_cast<const uint8_t*>(entryItemTable(a)) +
         ctximage::entryItemTableBytes(word(a, ctximage::kEntryCount), word(a, ctximage::kItemCount));
}

const void* successorTable(const ContextImageAccessor* a) {
  const uint32_t entries = word(a, ctximage::kEntryCount);
  // Array B is taken as u16 per entry padded to 4 bytes, so 3 entries take 8. That fits because
  // readLayout accepts array C only behind a 16-bit pool with flags.
  return static_cast<const uint8_t*>(entryFlags(a)) + 2 * ((entries + 1) & ~1u);
}

}  // namespace

extern "C" {

// Compares the mark alone, in host order; the counts and arrays are not looked at.
uint32_t ctxdata_ImageIsValid(const ContextImageAccessor* a) { return word(a, ctximage::kMark) == kCtxImageMark; }
uint32_t ctxdata_ImageGetSize(const ContextImageAccessor* a) { return word(a, ctximage::kSize); }
const void* ctxdata_ImageGetLanguageBlock(const ContextImageAccessor* a) { return bytes(a) + 8; }
uint32_t ctxdata_ImageGetEntryCount(const ContextImageAccessor* a) { return word(a, ctximage::kEntryCount); }
uint32_t ctxdata_ImageGetItemCount(const ContextImageAccessor* a) { return word(a, ctximage::kItemCount); }
const void* ctxdata_ImageGetStringPool(const ContextImageAccessor* a) { return bytes(a) + kCtxHeaderBytes; }

uint32_t ctxdata_ImageTestFlags(const ContextImageAccessor* a, uint32_t mask) {
  // Gives the masked bits themselves, not 0 or 1.
  return word(a, ctximage::kFlags) & mask;
}

// Writes into the image itself, even through a const accessor, so other users of the same image
// see the change. With flags 5 and mask 6, setting gives 7 and clearing gives 1.
void ctxdata_ImageSetFlags(const ContextImageAccessor* a, uint32_t set, uint32_t mask) {
  uint8_t* p = static_cast<uint8_t*>(a->image) + 4 * ctximage::kFlags;
  const uint32_t flags = ctximage::load32(p, false);
  ctximage::store32(p, set ? (flags | mask) : (flags & ~mask));
}

// Fills the function slots but leaves t->image alone; the slots read through it, so it must be set
// before one is called.
void ctxdata_InitImageAccessor(ContextImageAccessor* t) {
  t->isValid = ctxdata_ImageIsValid;
  t->getSize = ctxdata_ImageGetSize;
  t->getLanguageBlock = ctxdata_ImageGetLanguageBlock;
  t->setting[0] = wordSlot<34>;
  t->setting[1] = wordSlot<35>;
  t->setting[2] = wordSlot<36>;
  t->setting[3] = wordSlot<37>;
  t->setting[4] = wordSlot<38>;
  t->getEntryCount = ctxdata_ImageGetEntryCount;
  t->getItemCount = ctxdata_ImageGetItemCount;
  t->getLinkCount = wordSlot<ctximage::kLinkCount>;
  t->one[0] = constantOne;
  t->one[1] = constantOne;
  t->getFurtherCount = wordSlot<ctximage::kFurther>;
  t->getStringPool = ctxdata_ImageGetStringPool;
  t->getEntryItemTable = entryItemTable;
  t->getEntryFlags = entryFlags;
  t->getSuccessorTable = successorTable;
  t->getStartEntry = wordSlot<ctximage::kStartEntry>;
  t->getEndEntry = wordSlot<ctximage::kEndEntry>;
  t->testFlags = ctxdata_ImageTestFlags;
  t->setFlags = ctxdata_ImageSetFlags;
  t->merge = ctxdata_MergeImages;
}

uint32_t ctxdata_ImageHasKind2Entry(const ContextImageAccessor* a) {
  const uint32_t items = word(a, ctximage::kItemCount);
  const auto* pool = static_cast<const uint8_t*>(ctxdata_ImageGetStringPool(a));
  if (items == 0 || pool[0] == ctximage::kBytePoolMark) return 0;  // byte pools hold phonetic items only
  // The item starts lie behind the entries + 1 bounds of array A. Each counts 16-bit units from
  // the pool's beginning, and the unit found there is the item's kind: start 5 leads to pool byte
  // 10.
  const auto* starts = static_cast<const uint8_t*>(entryItemTable(a)) + 4 * (word(a, ctximage::kEntryCount) + 1);
  for (uint32_t k = 0; k < items; ++k) {
    if (ctximage::load16(pool + 2 * ctximage::load32(starts + 4 * k, false), false) == 2) return 1;
  }
  return 0;
}

}  // extern "C"
