#pragma once
// The scorer's record and what its sources share among themselves.
#include <cstdint>
#include <cstring>

#include "recognizer/engine/scorer/scorer.h"

// Frames of group scores the ring keeps: 2048 bytes of u16 scores per group.
constexpr uint32_t kRingFrames = 1024;
// Feature bytes compared with the reference vector.
constexpr uint32_t kReferenceBytes = 16;
constexpr int16_t kNotComputed = kScoreNotComputed;
// The mode-3 record table's mark of unused room.
constexpr uint16_t kRecordEnd = 0xFFFF;

// Similarity thresholds, in the order the scorer keeps them.
enum { kBatchThreshold, kLazyThreshold, kSavedBatchThreshold, kSavedLazyThreshold, kThresholdCount };

struct AsrScorer {
  TosModule module;  // first: the scorer is its module

  // Set-up from the language data; `ready` once every table below is in place.
  bool ready;
  uint16_t kind;      // model-kind half-word AND 15
  uint16_t kindWord;  // the whole half-word
  uint32_t stateCount, groupCount, entryCount, featureLength;
  const uint16_t* groupBounds;  // groupCount + 1
  const uint16_t* groupMembers;
  const uint16_t* entryBounds;  // entryCount + 1
  const uint16_t* entryMembers;
  const uint16_t* entryFlags;
  const uint8_t* componentCounts;   // one per state
  const uint8_t* firstComponents;   // stateCount + 1 u32
  const uint8_t* weights;           // weight of component c at weights[c x weightStride]
  const uint8_t* means;             // mean of component c at means[c x meanStride]
  uint32_t weightStride, meanStride;
  const uint8_t* fullMixtureStates;  // bitmap (kinds 3 and 6), null: none marked
  uint16_t garbageSwitch;            // 0 on, other values off
  uint16_t offset;
  uint32_t shift;
  int16_t bias;

  uint16_t garbagePenalty, secondPenalty;
  uint32_t thresholds[kThresholdCount];

  uint8_t* logAdd;  // kLogAddEntries bytes, made once at init
  // The frame's features and every component's mean, copied at set-up, in
  // rows of `rowBytes`: the feature length rounded up to whole vector steps,
  // the bytes beyond it 0 in both, so a distance needs no tail loop.
  uint8_t* features;
  uint8_t* meanRows;
  uint32_t rowBytes;
  uint8_t reference[kReferenceBytes];
  uint32_t* entryOffsets;  // per entry: flag word >> 2 plus the penalties its bits ask for

  // Best-component cache: per state `cacheSlots` indices, each stored as
  // index + 1 (0: none chosen), in nibbles when the largest component count
  // fits 4 bits, else in bytes. The CE 5 edition keeps one byte per state
  // (best index + 16 x second) for kinds 0, 2 and 3 and one u32 per state
  // (four indices, one a byte) for kind 4; 0 there means none chosen.
  uint8_t* componentCache;
  uint8_t cacheSlots;  // 2, or 4 for kinds 4 and 6
  uint8_t cacheEntryBytes;
  bool cacheNibbles;

  int16_t* scoreCache;  // kept across set-ups while the state count stays
  uint32_t scoreCacheCount;
  uint16_t* groupScores;

  // Group-score ring: per group kRingFrames u16 scores; per slot the frame
  // number it holds (0xFFFFFFFF: none) and that frame's feature bytes, so a
  // slot is reused only for the very frame it was written for.
  uint16_t* ring;
  uint32_t* ringFrames;
  uint8_t* ringFeatures;

  // Garbage model.
  bool garbageFound;  // the garbage entry names a state with a component
  uint32_t garbageState, garbageGroup;
  uint8_t* garbageMean;
  uint16_t garbageWeight;

  // Mode-3 record table: u16 units, records {i16 frame, u16 bias, i16 count,
  // count x {u16 state, i16 score}}, the rest 0xFFFF.
  uint16_t* records;
  uint32_t recordUnits, recordPosition;
  bool replay;
  uint32_t frameOffset;
  bool recording;  // a pass without replay started at frame 0: the previous frame is recorded
  uint32_t previousFrame;
  int16_t previousBias;  // the bias of the last recorded frame
};

namespace scorer {

inline AsrScorer* of(void* scorer) { return static_cast<AsrScorer*>(scorer); }
inline AsrScorer* of(TosModule* module) { return reinterpret_cast<AsrScorer*>(module); }
inline void setOutOfMemory(AsrScorer* s) { s->module.context.system->outOfMemory = 1; }
inline HeapHandle heapOf(const AsrScorer* s) { return s->module.context.system->heap; }

inline uint32_t loadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t firstComponent(const AsrScorer* s, uint32_t state) { return loadU32(s->firstComponents + 4 * state); }
// Component c's mean in its padded row, and its weight byte.
inline const uint8_t* meanRow(const AsrScorer* s, uint32_t c) { return s->meanRows + uint64_t(c) * s->rowBytes; }
inline uint8_t weightOf(const AsrScorer* s, uint32_t c) { return s->weights[uint64_t(c) * s->weightStride]; }
// The state's bit in the full-mixture bitmap (kinds 3 and 6).
inline bool fullMixtureMarked(const AsrScorer* s, uint32_t state) {
  return s->fullMixtureStates && (s->fullMixtureStates[state / 8] >> (state % 8)) & 1;
}

// Set-up and release (scorer_setup.cpp).
bool setUp(AsrScorer* s, const LangData* ld);
void freeTables(AsrScorer* s);
void computeEntryOffsets(AsrScorer* s);

// Garbage model (scorer_garbage.cpp).
int16_t garbageScore(const AsrScorer* s);
void adaptGarbage(AsrScorer* s);
void reloadGarbageMean(AsrScorer* s);
bool loadGarbageState(AsrScorer* s, const uint8_t* saved, uint32_t* offset);
bool saveGarbageState(const AsrScorer* s, uint8_t* buffer, uint32_t* offset);

// Mode-3 record table (scorer_records.cpp).
bool sizeRecordTable(AsrScorer* s, uint32_t bytes);
void setReplay(AsrScorer* s, uint32_t frameOffset);
// At a batch frame start, before the cache is cleared: records the previous
// frame or replays this one. True when the cache was filled from a record.
bool recordOrReplay(AsrScorer* s, uint32_t frame, int16_t bias);

// Drops every remembered component choice (scorer_frame.cpp); the per-kind
// scoring of one state is scorer_kinds.cpp, in the CE 5 edition
// scorer_kinds_ce5.cpp.
void clearComponentCache(AsrScorer* s);
// The CE 5 edition's garbage-model weight of a state of `count` components.
uint16_t ce5GarbageWeight(uint16_t kind, uint32_t count);

}  // namespace scorer
