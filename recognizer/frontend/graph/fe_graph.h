#pragma once
// The front end's module graph: the eighteen module types (module id =
// type; the front-end object is the owner, id 0), the frame queues between
// them, the three graph tables handed to tos_SystemInit, the module factory
// and the built-in 16 kHz parameter set. The front-end object builds its
// TosSystem from these; each module type lives in its own folder.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"
#include "runtime/qx_types.h"

extern "C" {

enum FeModuleId : uint8_t {
  kFeSignalMonitor = 1,
  kFeFraming = 2,
  kFeSpectrum = 3,
  kFeFilterbank = 4,
  kFeNoise = 5,
  kFeLevel = 6,
  kFeMedian = 7,
  kFeEndPointer = 8,
  kFeCepstra = 9,
  kFeWarpEstimator = 10,
  kFeDynamics = 11,
  kFeNormalisation = 12,
  kFeProjection = 13,
  kFeHysteresis = 14,
  kFeRateReduction = 15,  // 15-17 only on demand (the language data's front-end option)
  kFeOptionalFirst = 16,
  kFeOptionalSecond = 17,
  kFeAssembly = 18,
  kFeModuleTypes = 18,
};

enum FeQueueId : uint8_t {
  kFeQueueAudio = 19,     // written by the owner
  kFeQueueFiltered = 20,
  kFeQueueWindowed = 21,
  kFeQueueSpectrum = 22,
  kFeQueueChannels = 23,
  kFeQueueNoise0 = 24,
  kFeQueueNoise1 = 25,
  kFeQueueNoise2 = 26,
  kFeQueueLevel = 27,
  kFeQueueMedian = 28,
  kFeQueueCompensated = 29,
  kFeQueueCepstra = 30,
  kFeQueueDynamics = 31,
  kFeQueueNormalised = 32,
  kFeQueueProjected = 33,
  kFeQueueFlag = 34,
  kFeQueueHalfRate = 35,
  kFeQueueOptional1 = 36,
  kFeQueueOptional2 = 37,
  kFeQueueFeatures = 38,  // read by the owner
};

// The graph tables of tos_SystemInit: modules {id, create}, queues {queue,
// create, writer}, connections {queue, reader}, each ended by 0xFF.
extern const uint8_t fe_ModuleTable[];
extern const uint8_t fe_QueueTable[];
extern const uint8_t fe_ConnectionTable[];

// A module type's create function: one tos_ModuleCreate call.
typedef TosModule* (*FeModuleCreateFn)(TosSystem* system, uint8_t id);

// The owner's module factory (callback 0): the create function of the type,
// null for ids outside 1-18 and for types this build does not hold.
TosModule* fe_ModuleFactory(TosSystem* system, uint8_t id, uint16_t slot);

// The built-in parameter set of a sample-rate code: only 16 (16000 Hz) has
// one; other codes fail with 0x85f02100. Release does nothing: the rows are
// static data.
QxResult fe_GetParamSet(uint32_t rateCode, const TosParamRow** primary, const TosPtrParamRow** secondary);
void fe_ReleaseParamSet(uint32_t rateCode);

enum : uint32_t { kFeErrorNoParamSet = 0x85f02100 };

}  // extern "C"
