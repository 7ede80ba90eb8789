// The scorer's set-up from the language data (message 5) and the release of
// what it allocated (message 6): table pointers and scoring constants, the
// per-frame buffers, the entry offsets, the garbage model, the best-component
// cache of the model kind's width and the group-score ring.
#include <algorithm>
#include <bit>
#include <cstring>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace scorer {

namespace {

// Garbage-model switch values.
constexpr uint16_t kGarbageOn = 0;
constexpr uint16_t kGarbageRefused = 1;
// The shift before the language data's addend.
constexpr uint32_t kBaseShift = 14;
// The CE 5 edition's fixed additive constant (it reads no chunk 0x280).
constexpr uint16_t kCe5Offset = 134;
// The garbage model's weight by (component count + 1) / 2 for model-kind
// half-word 2, else by (component count + 3) / 4; indices beyond the table
// take its last entry.
constexpr uint16_t kGarbageWeights[] = {0, 0, 4, 7, 9, 10, 11, 12, 13, 0, 0, 0};
constexpr uint32_t kGarbageWeightCount = sizeof kGarbageWeights / sizeof kGarbageWeights[0];
// Feature vectors longer than a queue frame can carry are refused.
constexpr uint32_t kLongestFeatures = 0xFFFF;
constexpr uint32_t kNoFrame = 0xFFFFFFFF;

uint16_t inventoryHalf(const uint8_t* inventory, unsigned half) {
  uint16_t v;
  std::memcpy(&v, inventory + 2 * half, sizeof v);
  return v;
}

template <typename T>
bool allocate(AsrScorer* s, T*& to, uint64_t count, bool zeroed) {
  to = static_cast<T*>(zeroed ? heap_Calloc(heapOf(s), count ? count : 1, sizeof(T))
                              : heap_Alloc(heapOf(s), (count ? count : 1) * sizeof(T)));
  if (!to) setOutOfMemory(s);
  return to != nullptr;
}

template <typename T>
void release(AsrScorer* s, T*& p) {
  if (p) heap_Free(heapOf(s), const_cast<std::remove_const_t<T>*>(p));
  p = nullptr;
}

// The garbage state: the first state of the first group of the garbage
// entry. The entry number is also the network builders' end value, so it is
// checked here, where it is used: it must name an entry with a group whose
// first state has a component.
bool findGarbage(AsrScorer* s, uint32_t garbageEntry) {
  if (garbageEntry >= s->entryCount) return false;
  const uint16_t firstGroupAt = s->entryBounds[garbageEntry];
  if (firstGroupAt == s->entryBounds[garbageEntry + 1]) return false;
  const uint16_t group = s->entryMembers[firstGroupAt];
  if (s->groupBounds[group] == s->groupBounds[group + 1]) return false;
  const uint16_t state = s->groupMembers[s->groupBounds[group]];
  const uint8_t count = s->componentCounts[state];
  if (count == 0) return false;
  s->garbageGroup = group;
  s->garbageState = state;
  if constexpr (qx::kCe5) {
    s->garbageWeight = ce5GarbageWeight(s->kind, count);
  } else {
    const uint32_t index = s->kindWord == 2 ? (count + 1u) / 2 : (count + 3u) / 4;
    s->garbageWeight = kGarbageWeights[std::min(index, kGarbageWeightCount - 1)];
  }
  return true;
}

// Reads the table pointers and constants; false when a table is missing.
bool readTables(AsrScorer* s, const LangData* ld) {
  const LangDataSlots& slot = ld->slots;
  const uint8_t* inventory = slot.inventoryHeader(ld);
  if (!inventory) return false;
  s->kindWord = inventoryHalf(inventory, 27);
  s->kind = s->kindWord & 15;
  s->stateCount = slot.stateCount(ld);
  s->groupCount = slot.inventoryWord[0](ld);
  s->entryCount = slot.inventoryWord[2](ld);
  s->featureLength = slot.featureLength(ld);
  s->groupBounds = slot.groupLists(ld);
  s->entryBounds = slot.entryLists(ld);
  s->entryFlags = slot.entryFlagWords(ld);
  // Entries are the first states; a state count below them is a sum that wrapped.
  if (!s->groupBounds || s->featureLength > kLongestFeatures || s->stateCount < s->entryCount) return false;
  s->groupMembers = s->groupBounds + s->groupCount + 1;
  s->entryMembers = s->entryBounds + s->entryCount + 1;
  const bool packed = s->kindWord > 255;
  s->componentCounts = static_cast<const uint8_t*>(slot.mixtureTable[4](ld));   // 0x703
  s->weights = static_cast<const uint8_t*>(slot.mixtureTable[5](ld));           // 0x704
  s->firstComponents = static_cast<const uint8_t*>(slot.mixtureTable[2](ld));   // 0x706
  s->fullMixtureStates = static_cast<const uint8_t*>(slot.mixtureTable[0](ld)); // 0x707
  if (packed) {
    s->means = s->weights ? s->weights + 1 : nullptr;
    s->weightStride = s->meanStride = s->featureLength + 1;
  } else {
    s->means = static_cast<const uint8_t*>(slot.mixtureTable[3](ld));  // 0x705
    s->weightStride = 1;
    s->meanStride = s->featureLength;
  }
  if (!s->componentCounts || !s->weights || !s->means || !s->firstComponents) return false;
  s->garbageSwitch = uint16_t(slot.garbageSwitch(ld));
  s->offset = qx::kCe5 ? kCe5Offset : uint16_t(slot.scorerOffset(ld));
  s->shift = kBaseShift + asrspill_ScorerShiftAddend(ld);
  return true;
}

// Every component's mean in a zero-padded row (the components of all states
// run from 0 to the first-component entry after the last state).
bool copyMeanRows(AsrScorer* s) {
  const uint32_t components = firstComponent(s, s->stateCount);
  if (!allocate(s, s->meanRows, uint64_t(components) * s->rowBytes, true)) return false;
  for (uint32_t c = 0; c < components; ++c)
    std::memcpy(s->meanRows + uint64_t(c) * s->rowBytes, s->means + uint64_t(c) * s->meanStride, s->featureLength);
  return true;
}

bool allocateTables(AsrScorer* s) {
  s->rowBytes = rowBytesFor(s->featureLength);
  if (!allocate(s, s->features, s->rowBytes, true) || !copyMeanRows(s) ||
      !allocate(s, s->garbageMean, s->featureLength, true) || !allocate(s, s->groupScores, s->groupCount, true) ||
      !allocate(s, s->entryOffsets, s->entryCount, false))
    return false;
  if (!s->scoreCache || s->scoreCacheCount != s->stateCount) {
    release(s, s->scoreCache);
    s->scoreCacheCount = 0;
    if (!allocate(s, s->scoreCache, s->stateCount, false)) return false;
    s->scoreCacheCount = s->stateCount;
    std::fill_n(s->scoreCache, s->stateCount, kNotComputed);
  }
  // Best-component cache of the kind's width.
  uint8_t largest = 0;
  for (uint32_t st = 0; st < s->stateCount; ++st) largest = std::max(largest, s->componentCounts[st]);
  if constexpr (qx::kCe5) {
    // A byte per state (two nibbles) for kinds 0, 2 and 3, a u32 for kind 4.
    s->cacheSlots = s->kind == kScorerKindBestFour ? 4 : 2;
    s->cacheNibbles = s->cacheSlots == 2;
    s->cacheEntryBytes = s->cacheSlots == 2 ? 1 : 4;
  } else {
    s->cacheSlots = s->kind == kScorerKindBestFour || s->kind == kScorerKindMarkedFourElseTwo ? 4 : 2;
    s->cacheNibbles = std::bit_width(largest) < 5;
    s->cacheEntryBytes = uint8_t(s->cacheNibbles ? s->cacheSlots / 2 : s->cacheSlots);
  }
  if (!allocate(s, s->componentCache, uint64_t(s->stateCount) * s->cacheEntryBytes, true)) return false;
  // Group-score ring.
  if (!allocate(s, s->ring, uint64_t(s->groupCount) * kRingFrames, false) ||
      !allocate(s, s->ringFrames, kRingFrames, false) ||
      !allocate(s, s->ringFeatures, uint64_t(kRingFrames) * s->featureLength, false))
    return false;
  std::fill_n(s->ringFrames, kRingFrames, kNoFrame);
  return true;
}

}  // namespace

void computeEntryOffsets(AsrScorer* s) {
  for (uint32_t e = 0; e < s->entryCount; ++e) {
    const uint16_t f = s->entryFlags[e];
    s->entryOffsets[e] = (f >> 2) + (f & 1 ? s->secondPenalty : 0u) + (f & 2 ? s->garbagePenalty : 0u);
  }
}

void freeTables(AsrScorer* s) {
  s->ready = false;
  release(s, s->features);
  release(s, s->meanRows);
  release(s, s->garbageMean);
  release(s, s->groupScores);
  release(s, s->entryOffsets);
  release(s, s->componentCache);
  release(s, s->ring);
  release(s, s->ringFrames);
  release(s, s->ringFeatures);
  s->garbageFound = false;
}

bool setUp(AsrScorer* s, const LangData* ld) {
  freeTables(s);
  if (!ld || !readTables(s, ld)) return false;
  if (s->garbageSwitch == kGarbageRefused) return false;
  if (!allocateTables(s)) {
    freeTables(s);
    return false;
  }
  computeEntryOffsets(s);
  s->garbageFound = findGarbage(s, ld->slots.inventoryWord[5](ld));  // word 6
  if (s->garbageSwitch == kGarbageOn && !s->garbageFound) {
    freeTables(s);
    return false;
  }
  if (s->garbageFound) reloadGarbageMean(s);
  std::memset(s->reference, 0, sizeof s->reference);
  s->recording = false;
  s->ready = true;
  return true;
}

}  // namespace scorer

uint32_t asrspill_ScorerShiftAddend(const LangData* ld) {
  if constexpr (qx::kCe5) {
    return 0;
  } else {
    return ld->slots.scorerShiftAddend(ld);
  }
}
