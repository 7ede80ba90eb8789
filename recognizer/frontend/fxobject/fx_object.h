#pragma once
// FxObject: the front end. It takes frames of 16-bit PCM through its
// DataSink interface, runs them through the front-end module graph and hands
// each feature record to the consumer behind it (the jump-back buffer, or a
// recognizer connected directly); on the way it turns the modules' events
// into FxEvent records, tells the consumer where speech begins and ends,
// enforces the silence and speech timeouts, and offers its parameters, level
// queries and saved adaptation state through its Fx interface. 16 kHz
// language data only; everything runs on the caller's thread.
#include <cstdint>

#include "recognizer/api/lng_object.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

extern "C" {

enum {
  kFxParamCount = 16,
  kFxEventSlots = 5,
  kFxSampleRate = 16000,
};

enum FxParamId : uint32_t {
  kFxBOSEnable = 0,
  kFxTrailingSilenceDetectionMode = 1,
  kFxSensitivity = 2,
  kFxAbsoluteThreshold = 3,
  kFxMinSpeech = 4,
  kFxMaxJumpBack = 5,
  kFxMinTrailingSilence = 6,
  kFxFarTalk = 7,
  kFxAutomaticGainControl = 8,
  kFxTimeoutSilence = 9,
  kFxTimeoutSpeech = 10,
  kFxTimeoutTrailing = 11,
  kFxForcedWarp = 12,
  kFxStreamMask = 13,
  kFxNoiseOption0 = 14,
  kFxNoiseOption1 = 15,
};

enum FxState : uint32_t { kFxStopped = 0, kFxStarted = 1, kFxRunning = 2, kFxDraining = 3, kFxFinished = 4 };

enum FxTimeoutMode : uint32_t { kFxWaiting = 0, kFxOnsetSeen = 1, kFxInSpeech = 2, kFxTrailing = 3 };

enum FxFinishCode : uint32_t { kFxFinishedSpeechEnd = 1, kFxFinishedDataEnd = 2, kFxFinishedTimeout = 3 };

typedef struct FxParam {
  uint32_t id;
  uint32_t value;
} FxParam;

#if QX_EDITION_CE5
// The CE 5 edition's Fx interface: ten methods (the language tag has no
// place), GetParams at 3, RestoreState at 7 and SetParams at 9, where the
// recognizer server calls them.
typedef struct FxIface {
  uintptr_t offset;
  QxResult (*Reset)(void* object);
  QxResult (*GetLevel)(void* object, int32_t* level);
  QxResult (*GetNoiseLevel)(void* object, int32_t* level);
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*GetSignalStatus)(void* object, uint32_t* status);
  QxResult (*GetLevelEventValue)(void* object, uint16_t* value);
  QxResult (*SetLevelEstimate)(void* object, uint32_t value);
  QxResult (*RestoreState)(void* object, const void* data, uint32_t bytes);
  QxResult (*SaveState)(void* object, void* buffer, uint32_t* bytes);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
} FxIface;

// FxJumpback (id 19) and DataSource (id 25): Disconnect first, as in every
// data-source table of this edition.
typedef struct FxConnectIface {
  uintptr_t offset;
  QxResult (*Disconnect)(void* object);
  QxResult (*Connect)(void* object, void* consumer);
} FxConnectIface;

typedef struct FxObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    FxIface fx;
    DataSinkIface sink;
    FxConnectIface jumpback;
    FxConnectIface source;
  } own;
} FxObjectClass;
#else
// The Fx interface (id 14), in slot order.
typedef struct FxIface {
  QxResult (*RestoreState)(void* object, const void* data, uint32_t bytes);
  QxResult (*Reset)(void* object);
  QxResult (*GetLevel)(void* object, int32_t* level);
  QxResult (*GetNoiseLevel)(void* object, int32_t* level);
  QxResult (*GetSignalStatus)(void* object, uint32_t* status);
  QxResult (*GetLevelEventValue)(void* object, uint16_t* value);
  QxResult (*SetLevelEstimate)(void* object, uint32_t value);
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
  QxResult (*SaveState)(void* object, void* buffer, uint32_t* bytes);
  const uint8_t* (*GetLanguageTag)(void* object);
  uintptr_t offset;
} FxIface;

// FxJumpback (id 19) and DataSource (id 25): connect a consumer object.
typedef struct FxConnectIface {
  QxResult (*Connect)(void* object, void* consumer);
  QxResult (*Disconnect)(void* object);
  uintptr_t offset;
} FxConnectIface;

typedef struct FxObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  FxIface fx;
  DataSinkIface sink;
  FxConnectIface jumpback;
  FxConnectIface source;
} FxObjectClass;
#endif

// The end-pointer's parameter block, in the order the end-pointer reads it.
typedef struct FxEndPointerBlock {
  int32_t bosEnable;
  int32_t trailingSilenceMode;
  int32_t minTrailingSilence;
  int32_t sensitivity;
  int32_t minSpeech;
  int32_t absoluteThreshold;
  int32_t maxJumpBack;
} FxEndPointerBlock;

typedef struct FxWarpBlock {
  uint32_t carried;  // handed over with the block
  uint8_t warp;      // 0 estimate, or 1, 2, 4, 8 forced
} FxWarpBlock;

// A deferred notification to the consumer: pending, and its frame.
typedef struct FxNotice {
  uint32_t pending;
  uint32_t frame;
} FxNotice;

typedef struct FxObject {
  AsrObject asr;
  const FxIface* fxIface;
  const DataSinkIface* sinkIface;
  const FxConnectIface* jumpbackIface;
  const FxConnectIface* sourceIface;
  void* directSink;  // DataSink interface pointer, or null
  void* jumpback;    // JumpbackBuf interface pointer, or null
  uint32_t sourceAttached;
  void* source;
  TosSystem graph;
  uint32_t graphBuilt;  // tos_SystemInit succeeded
  void* owner;  // the object itself
  TosContext eventContext;
  TosPort ownerOutput;  // queue 19
  TosPort ownerInput;   // queue 38
  TosCallbacks callbacks;
  uint32_t frameOffset;
  uint32_t state;  // FxState
  FxNotice endNotice;
  uint32_t jumpedBack;
  FxNotice silenceNotice;
  FxNotice onsetRewind;
  uint32_t onsetStartFrame;
  FxNotice beginNotice;
  uint32_t beginStartFrame;
  uint32_t framesOut;
  uint32_t silenceFrames, speechFrames;
  uint16_t timingMultiplier, timingDivisor;
  uint32_t consumerHasMore;
  uint32_t consumerFinished;
  LangData* langData;
  uint8_t* outputBuffer;
  uint32_t outputBufferBytes;
  uint32_t stateImageBytes;
  uint32_t signalStatus;
  uint16_t levelValue;
  uint16_t pendingEvents;
  FxEvent events[kFxEventSlots];
  uint32_t droppedEvents;  // notices dropped because every slot was taken
  FxEndPointerBlock endPointer;
  uint16_t levelBlock[2];  // AutomaticGainControl, FarTalk
  uint16_t noiseBlock[2];
  FxWarpBlock warpBlock;
  uint16_t assemblyBlock;  // the stream mask
  uint32_t finishCode;
  uint16_t sampleRate;
  uint16_t inputFrameBytes, samplesPerFrame;
  uint32_t frameMilliseconds;
  uint32_t silenceTimeoutFrames, timeoutSilence;
  uint32_t speechTimeoutFrames, timeoutSpeech;
  uint32_t trailingTimeoutFrames, timeoutTrailing;
  uint32_t timeoutMode;  // FxTimeoutMode
  uint32_t endLatched;
} FxObject;

#if QX_EDITION_CE5
extern FxObjectClass FxObject_Class;
#else
extern const FxObjectClass FxObject_Class;
#endif

// Builds the front end over the language object's data: a must be 0, b 6.
QxResult FxObject_Con(void* object, void* factory, ResourceHandle resource, uint32_t a, uint32_t b,
                      const LngObject* language);
QxResult FxObject_Init(void* object, uint32_t a, uint32_t b, uint32_t rateCode, const void* block, uint32_t bytes);
QxResult FxObject_Term(void* object);
const ClassDescriptor* FxObject_GetClass(void);

// The pointer rows of the built-in 16 kHz parameter set (the rows that point
// at the modules' read-only tables), ended by module id 0xFF.
const TosPtrParamRow* FxObject_GetPointerRows(void);
// Called at set-up once the language data's rate is found to be 16000; the
// 16 kHz set needs nothing further, so it does nothing.
void FxObject_RateHook(void);

}  // extern "C"
