#pragma once
// The segmenter's record, shared by its messages and its frame step.
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/segmenter/segmenter.h"
#include "recognizer/engine/tos/tos.h"

namespace segmenter {

// Where the best path into a label began: shared by the later segments
// that continue from it, freed when no label or segment refers to it.
struct Segment {
  Segment* previous;
  uint16_t label;  // the label entry; the silence entries share kSilenceLabel
  uint16_t refs;
  uint32_t start;  // frame
};

struct LabelEntry {
  uint16_t state;
  int16_t score;
  Segment* segment;  // null until the label is first reached
};

// A block of segment records, linked for the release.
struct Block {
  Block* next;
  Segment records[];
};

struct Segmenter {
  TosModule module;    // first: the segmenter is its module
  TosProcessFn step;   // the work step the process function runs
  void* scorer;
  AsrScoreStateFn scoreState;
  AsrFrameStartFn frameStart;
  // Labels, then the silence label: entry labelCount is where silence is
  // entered, labelCount + 1 where it stays.
  LabelEntry* entries;
  uint32_t labelCount;
  uint16_t highestState;
  uint16_t pauseLabel;
  Block* blocks;
  Segment* spare;  // free records, linked through `previous`
  uint32_t perBlock;
  uint32_t live;   // segment records in use
  int32_t frame;   // -1 before the first frame
  int32_t changeCost;
  int32_t leaveSilenceCost;
  int32_t limit;
  uint32_t maxFrames;  // 0: no limit
};

inline Segmenter* of(TosModule* module) { return reinterpret_cast<Segmenter*>(module); }
inline uint32_t entryCount(const Segmenter* s) { return s->labelCount + 2; }
inline uint16_t silenceLabel(const Segmenter* s) { return uint16_t(s->labelCount); }

// Segment records.
void freeBlocks(Segmenter* s);
bool newBlock(Segmenter* s);
Segment* newSegment(Segmenter* s, Segment* previous, uint16_t label, uint32_t start);
void addRef(Segment* segment);
void release(Segmenter* s, Segment* segment);
// An entry's segment replaced by another (which gains a reference).
void hold(Segmenter* s, LabelEntry& entry, Segment* segment);

// Message 1: every label at the limit, silence at 0 on one root segment.
bool reset(Segmenter* s);
void frameStep(TosModule* module, void** inputs, unsigned count);
void idle(TosModule* module, void** inputs, unsigned count);
// The labels of the best path, posted with event 3: false when memory ran out.
bool resultStep(Segmenter* s);

}  // namespace segmenter
