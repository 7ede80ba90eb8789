// The language data values and the allocations the network builders share.
#include "recognizer/engine/networks/net_build_internal.h"

namespace netbuild {

bool readLanguage(const LangData* ld, Language* out) {
  if (!ld || !ld->record.inventory) return false;
  const uint8_t* units = ld->slots.unitInventory(ld);
  if (!units) return false;
  const LangDataSlots& s = ld->slots;
  out->ld = ld;
  out->entryCount = s.inventoryWord[2](ld);
  out->stateCount = uint64_t(out->entryCount) + s.inventoryWord[4](ld);
  out->garbageEntry = s.inventoryWord[5](ld);
  out->neutral = units[8];
  out->pause = units[9];
  return true;
}

uint32_t expandItem(const Language& lang, const ItemUnits& units, uint32_t pad, uint16_t* out, uint32_t capacity) {
  const LangData* ld = lang.ld;
  if (units.wide) {
    const auto* u = static_cast<const uint16_t*>(units.begin);
    return ld->slots.expandRange16(ld, u, u + units.count, pad, pad, kBothEdges, out, capacity, nullptr);
  }
  const auto* u = static_cast<const uint8_t*>(units.begin);
  return ld->slots.expandRange8(ld, u, u + units.count, pad, pad, kBothEdges, out, capacity, nullptr);
}

void* allocate(RecognizerInstance* instance, size_t bytes) {
  void* p = heap_Alloc(instance->heap, bytes);
  if (!p) instance->system.outOfMemory = 1;
  return p;
}

void* allocateZeroed(RecognizerInstance* instance, size_t count, size_t size) {
  void* p = heap_Calloc(instance->heap, count, size);
  if (!p) instance->system.outOfMemory = 1;
  return p;
}

}  // namespace netbuild
