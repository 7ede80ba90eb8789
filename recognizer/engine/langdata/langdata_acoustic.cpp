// The acoustic-model chunk 0x700: the inventory header, the group and entry
// lists and the mixture tables, checked against the inventory's counts so
// that the scorer can index them without further checks.
#include <algorithm>

#include "recognizer/engine/langdata/langdata_internal.h"

namespace langdata {

namespace {

// n + 1 u16 bounds, never falling, the last at most `limit`; then every
// member of the list that follows below `memberLimit`.
bool listsSound(const uint8_t* bounds, uint32_t n, uint32_t members, uint32_t memberLimit) {
  uint16_t previous = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    const uint16_t b = u16(bounds + 2 * i);
    if (b < previous || b > members) return false;
    previous = b;
  }
  const uint8_t* list = bounds + 2 * (uint64_t(n) + 1);
  for (uint32_t i = 0; i < members; ++i) {
    if (u16(list + 2 * i) >= memberLimit) return false;
  }
  return true;
}

bool groupListsSound(const LangData* ld, Span lists) {
  const uint64_t groups = inventoryWord(ld, 2), members = inventoryWord(ld, 3);
  const uint64_t entries = inventoryWord(ld, 4), entryMembers = inventoryWord(ld, 5);
  const uint64_t states = entries + inventoryWord(ld, 1);
  const uint64_t units = (groups + members + 1) + (entries + entryMembers + 1) + entries;
  if (2 * units > lists.size || groups > 0xFFFF || entries > 0xFFFF) return false;
  return listsSound(lists.data, uint32_t(groups), uint32_t(members), uint32_t(std::min<uint64_t>(states, 0x10000))) &&
         listsSound(lists.data + 2 * (groups + members + 1), uint32_t(entries), uint32_t(entryMembers),
                    uint32_t(groups));
}

// The mixture tables as docs/formats.md lays them out: per state a component
// count (0x703) and a first component (0x706, one more than states); per
// component a weight byte (0x704) and feature-length mean bytes (0x705), or,
// for model kinds above 255, both in 0x704 with the mean after the weight.
bool mixturesSound(const LangData* ld) {
  const Span acoustic{ld->record.acoustic, ld->record.acousticSize};
  const uint64_t states = uint64_t(inventoryWord(ld, 4)) + inventoryWord(ld, 1);
  const uint64_t features = inventoryWord(ld, 15);
  const bool packed = inventoryHalf(ld, 27) > 255;
  const Span counts = subChunk(ld, acoustic, kLdComponentCounts);
  const Span first = subChunk(ld, acoustic, kLdFirstComponents);
  const Span weights = subChunk(ld, acoustic, kLdWeights);
  const Span means = subChunk(ld, acoustic, kLdMeans);
  const Span full = subChunk(ld, acoustic, kLdFullMixtureStates);
  if (counts && counts.size < states) return false;
  if (full && full.size < (states + 7) / 8) return false;
  if (!first) return !weights && !means;  // components are reached only through the first-component table
  if (first.size < 4 * (states + 1) || u32(first.data) != 0) return false;
  uint32_t previous = 0;
  for (uint64_t s = 1; s <= states; ++s) {
    const uint32_t f = u32(first.data + 4 * s);
    if (f < previous) return false;
    if (counts && f - previous != counts.data[s - 1]) return false;
    previous = f;
  }
  const uint64_t components = previous;
  if (weights && weights.size < components * (packed ? features + 1 : 1)) return false;
  if (means && !packed && means.size < components * features) return false;
  return true;
}

}  // namespace

bool readAcoustic(LangData* ld) {
  const Span acoustic = chunk(ld, kLdAcoustic);
  ld->record.acoustic = acoustic.data;
  ld->record.acousticSize = acoustic.size;
  if (!acoustic) return true;
  const Span inventory = subChunk(ld, acoustic, kLdInventory);
  if (!inventory) return true;
  if (inventory.size < kLdInventoryBytes) return false;
  ld->record.inventory = inventory.data;
  const Span lists = subChunk(ld, acoustic, kLdGroupLists);
  if (lists && !groupListsSound(ld, lists)) return false;
  return mixturesSound(ld);
}

}  // namespace langdata
