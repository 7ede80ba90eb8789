#pragma once
// The front end's state machine: four graph states, the events the
// front-end object and its modules post, the owner actions they call, and
// the table set (set 0, initial state 0) that drives them.
#include "recognizer/engine/tos/tos_state_table.h"

extern "C" {

enum FeGraphState : uint16_t {
  kFeStateNoData = 0,
  kFeStateReady = 1,
  kFeStateListening = 2,
  kFeStateSpeech = 3,
  kFeStateCount = 4,
};

// Events of the front-end object (poster 0).
enum FeOwnerEvent : uint8_t {
  kFeEventSaveState = 1,
  kFeEventRestoreState = 2,
  kFeEventSetLevelBlock = 3,
  kFeEventSetEndPointerBlock = 4,
  kFeEventSetLevelEstimate = 5,
  kFeEventGetLevel = 6,
  kFeEventReset = 7,
  kFeEventFillLevelBlock = 10,
  kFeEventFillEndPointerBlock = 11,
  kFeEventStart = 13,
  kFeEventStartInSpeech = 16,
  kFeEventFlush = 18,
  kFeEventGetNoiseLevel = 19,
  kFeEventDataAttached = 23,
  kFeEventDataReleased = 24,
  kFeEventConsumerTookEnd = 25,
  kFeEventJumpbackCapacity = 26,
  kFeEventEndPointer108 = 27,
  kFeEventCreateOptional = 28,
  kFeEventFillNoiseBlock = 29,
  kFeEventSetNoiseBlock = 30,
  kFeEventSetWarpBlock = 31,
  kFeEventFillWarpBlock = 32,
  kFeEventFillAssemblyBlock = 33,
  kFeEventSetAssemblyBlock = 34,
};

// Events of the modules: signal events of the signal monitor (11), the
// noise module (10) and the level module (11, 12); the end-pointer's
// 200-206; the warp estimator's 201; the assembly module's 201-204.
enum FeModuleEvent : uint8_t {
  kFeEventNoiseSignal = 10,
  kFeEventSignal = 11,  // signal monitor: data 0 clipping, 1 flat; level module: a level event
  kFeEventLevelRange = 12,
  kFeEventSpeechBegin = 200,
  kFeEventSpeechEnd = 201,
  kFeEventEndForConsumer = 202,
  kFeEventOnset = 203,
  kFeEventOnsetRewind = 204,
  kFeEventBackToSilence = 205,
  kFeEventEndPointer206 = 206,
  kFeEventWarpChosen = 201,
};

// Owner actions called by module transitions.
enum FeAction : uint8_t {
  kFeActionLevelEvent = 1,
  kFeActionSignalEvent = 2,
  kFeActionSpeechEnd = 3,
  kFeActionEndNotice = 4,
  kFeActionSpeechBegin = 5,
  kFeActionOnset = 6,
  kFeActionOnsetRewind = 7,
  kFeActionBackToSilence = 8,
};

// The state-table getter of the front end's system: constant data.
const TosStateTables* fe_GetStateTables(HeapHandle heap);

}  // extern "C"
