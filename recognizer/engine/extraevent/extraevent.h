#pragma once
// The extra-event detector, module 5 of the recognizer's graph. Beside the
// decoder it scores every feature frame against the small looped graph of
// parallel state chains built from the extra-event blob (ExtraEventGraph)
// and keeps the graph's best score, which the owner reads with message 1 to
// compare with the decoder's result. One input, the feature queue; no
// output. It scores through the acoustic scorer, whose scoring interface it
// takes with message 6, after the decoder of the frame has started the
// scorer's frame.
//
// It owns its node array; the graph belongs to the recognizer instance.
#include <cstdint>

#include "recognizer/engine/networks/extra_event_graph.h"
#include "recognizer/engine/tos/tos.h"

extern "C" {

enum {
  kExtraEventMsgBestScore = 1,  // data: i32* (may be null): running offset total + best score
  kExtraEventMsgStart = 2,      // reset the scores, install the step
  kExtraEventMsgStop = 3,       // nothing
  kExtraEventMsgScoring = 6,    // ScoringInterface
  kExtraEventMsgLangData = 7,   // LangData: the feature input takes its feature size
  kExtraEventMsgGraph = 8,      // ExtraEventGraph
};

// Error recorded when the node array cannot be made.
enum { kExtraEventErrorOutOfMemory = 1 };

// Scores are held at or below this value.
constexpr int32_t kExtraEventCeiling = 0x7FFFF7FF;

TosModule* asrspill_ExtraEventCreate(TosSystem* system, uint8_t id);
// 1 success, 0 failure or a message it does not take.
int asrspill_ExtraEventMessage(TosModule* module, uint8_t message, TosArg data, TosArg arg);

}  // extern "C"
