#pragma once
// The low-level recognizer's state machine: its states, the modules of its
// graph and the table set that drives them (table set 0, initial state 0).
#include "recognizer/engine/tos/tos_state_table.h"

extern "C" {

// Modules of the recognizer graph.
enum {
  kAsrModuleScorer = 1,
  kAsrModuleMainDecoder = 2,
  kAsrModuleSegmenter = 3,
  kAsrModuleTreeDecoder = 4,
  kAsrModuleExtraEvents = 5,
  kAsrModuleDecoder6 = 6,
};

enum {
  kAsrStateNoData = 0,
  kAsrStateNoContext = 1,
  kAsrStateReady = 2,
  kAsrStateMode1Started = 3,  // then listening, stopping, result
  kAsrStateMode3Started = 7,
  kAsrStateMode2Started = 11,
  kAsrStateSegmenterReady = 15,
  kAsrStateSegmenterStarted = 16,
  kAsrStateSegmenterListening = 17,
  kAsrStateSegmenterStopping = 18,
  kAsrStateSegmenterAwaiting = 19,  // awaiting the owner's reply
  kAsrStateSegmenterDone = 20,
  kAsrStateMode7Started = 21,
  kAsrStateCount = 25,
};

// The state-table getter of the recognizer's system: constant data, nothing
// to free.
const TosStateTables* asrspill_GetStateTables(HeapHandle heap);

}  // extern "C"
