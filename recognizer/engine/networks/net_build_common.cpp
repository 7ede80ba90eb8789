// The language data values and the allocations the network builders share.
#include "recognizer/engine/ctxdata/ctximage_layout.h"
#include "recognizer/engine/networks/net_build_internal.h"

namespace netbuild {

// Pointers in out alias the image's memory, nothing is copied, so the image must outlive them. On
// a false answer out may already be filled, as the entry count is tested last.
bool readImage(const ContextImageAccessor* image, ImageParts* out) {
  if (!image || !image->image || !ctxdata_ImageIsValid(image)) return false;
  ctximage::Layout layout;
  // The image was checked when its context was made; its size word bounds it.
  if (!ctximage::readLayout(image->image, ctxdata_ImageGetSize(image), false, &layout)) return false;
  const auto* base = static_cast<const uint8_t*>(image->image);
  out->entries = layout.entries;
  out->entryItems = reinterpret_cast<const uint32_t*>(base + layout.aOffset);
  // The item starts follow the entries + 1 bounds in the same array: with 3 entries they begin at
  // word 4.
  out->items = {base + kCtxHeaderBytes, layout.bytePool, out->entryItems + layout.entries + 1, layout.items};
  out->flags = layout.hasFlags ? base + layout.bOffset : nullptr;
  out->byteFlags = layout.bytePool;
  out->successors = layout.hasBounds ? reinterpret_cast<const uint32_t*>(base + layout.cOffset) : nullptr;
  // A 16-bit pool also holds one kind word per item: a poolLength of 10 with 3 items gives 13.
  out->poolUnits = layout.bytePool ? layout.poolLength + 1 : layout.poolLength + layout.items;
  return out->entries > 0;
}

bool readLanguage(const LangData* ld, Language* out) {
  if (!ld || !ld->record.inventory) return false;
  const uint8_t* units = ld->slots.unitInventory(ld);
  if (!units) return false;
  const LangDataSlots& s = ld->slots;
  out->ld = ld;
  out->entryCount = s.inventoryWord[2](ld);
  // Widened before adding, so two large 32-bit counts cannot wrap and state limit checks stay
  // right.
  out->stateCount = uint64_t(out->entryCount) + s.inventoryWord[4](ld);
  out->garbageEntry = s.inventoryWord[5](ld);
  out->neutral = units[8];
  out->pause = units[9];
  return true;
}

uint32_t expandItem(const Language& lang, const ItemUnits& units, uint32_t pad, uint16_t* out, uint32_t capacity) {
  return expandItemBetween(lang, units, pad, pad, out, capacity);
}

uint32_t expandItemBetween(const Language& lang, const ItemUnits& units, uint32_t left, uint32_t right, uint16_t* out,
                           uint32_t capacity) {
  const LangData* ld = lang.ld;
  // The cast fixes the step of u + count, which counts units, not bytes.
  if (units.wide) {
    const auto* u = static_cast<const uint16_t*>(units.begin);
    return ld->slots.expandRange16(ld, u, u + units.count, left, right, kBothEdges, out, capacity, nullptr);
  }
  const auto* u = static_cast<const uint8_t*>(units.begin);
  return ld->slots.expandRange8(ld, u, u + units.count, left, right, kBothEdges, out, capacity, nullptr);
}

// The flag is only ever set here, so callers just return their own failure on null.
void* allocate(RecognizerInstance* instance, size_t bytes) {
  void* p = heap_Alloc(instance->heap, bytes);
  if (!p) instance->system.outOfMemory = 1;
  return p;
}

// Zeroed pointers let asrspill_FreeExtraEventGraph release a graph whose build stopped before its
// arrays existed.
void* allocateZeroed(RecognizerInstance* instance, size_t count, size_t size) {
  void* p = heap_Calloc(instance->heap, count, size);
  if (!p) instance->system.outOfMemory = 1;
  return p;
}

}  // namespace netbuild
