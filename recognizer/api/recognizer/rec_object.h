#pragma once
// The recognizer objects. RecObject owns one low-level recognizer instance,
// attaches to it the language data and the extra-event data (chunk 0xA00)
// of the language object, the engine context data of the attached context
// and the active rules, takes feature frames through its DataSink
// (interface 7) behind the front end's jump-back buffer, turns the engine's
// end and result flags into event records, and makes result objects
// through the attached context. The recognizer server drives everything
// else through Rec (interface 26). RecGrmObject, the class the engine
// factory creates, adds RecNotify (interface 2), through which grammars and
// grammar contexts report rule changes, and re-reads the active rules from
// the context before the engine needs them (Start, Commit,
// GetActiveParams).
//
// Engine statuses become result words: the engine out of memory
// 0x85F0200A, any other failure 0x85F02100, unless a method says
// otherwise. Results must be deleted before their recognizer; a context
// must be released before it is deleted. A constructor that fails undoes
// what it did: the creator frees the storage and nothing else.
#include <cstdint>

#include "recognizer/api/lng_object.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "runtime/qx_edition.h"

namespace recobject {

inline constexpr QxResult kNoMemory = qx::result(0x85F0200A);
inline constexpr QxResult kEngineFailed = 0x85F02100;
inline constexpr QxResult kBadArgument = qx::result(0x85F02012);
inline constexpr QxResult kWrongState = qx::result(0x85F02011);
inline constexpr QxResult kRefused = qx::result(0x85F02007);
inline constexpr QxResult kBufferTooSmall = qx::result(0x85F02009);
inline constexpr QxResult kNoActivation = 0x85F03525;
inline constexpr QxResult kNoNetwork = 0x85F03528;
inline constexpr QxResult kRulesDoNotFit = 0x85F03529;
inline constexpr QxResult kLanguageMismatch = 0x85F0345B;
inline constexpr QxResult kRefusedMode = 0x85F03420;
inline constexpr QxResult kReserved = 0x85F03C06;

}  // namespace recobject

extern "C" {

enum : uint32_t {
  kRecEngineKind = 6,
  kRecStateBlockType = 96,
  kRecStateBlockVersion = 0x10000,
  kRecStateBlockAlignment = 4,
  kRecStateChunk = 0x300,
  kRecMaxNBestInitial = 3,
  kRecEventHold = 0x80000000u,  // the utterance ended but recognition goes on
};

// Notify codes, as the recognizer reads them.
enum RecNotifyCode : uint32_t {
  kRecNotifyNothing = 0,
  kRecNotifyEndOfData = 1,
  kRecNotifyEndOfSpeech = 2,  // at the current frame; the search restarts after it
  kRecNotifyRestart = 3,
  kRecNotifyEndAfterSpeech = 4,
};

typedef struct RecObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  RecIface rec;
  DataSinkIface sink;
  // SetContext, which RecGrmObject extends.
  QxResult (*SetContext)(void* rec, void* context, const uint32_t* rules, uint32_t searchMode,
                         const void* modeArgument);
  // What a subclass does before the engine needs the active rules.
  QxResult (*Resync)(void* rec);
} RecObjectClass;

typedef struct RecGrmObjectClass {
  RecObjectClass rec;
  RecNotifyIface notify;
} RecGrmObjectClass;

typedef struct RecObject {
  AsrObject asr;
  const RecIface* recIface;
  const DataSinkIface* sinkIface;
  uint32_t paramDepth;          // raised around the restoring call inside SetParams
  void* context;                // the attached context object (its Acquire's answer)
  RecognizerInstance* engine;   // owned
  CtxDataHandle* languageData;  // owned
  CtxDataHandle* extraEvents;   // owned; chunk 0xA00 of the language data
  const void* contextIface;     // the attached context's Ctx interface
  uint32_t maxNBest;
  uint32_t endPending;
  uint32_t secondPassPending;
  uint32_t finishCode;
  uint32_t resultAvailable;
  uint32_t frameOffset;
  uint16_t timeMultiplier;
  uint16_t timeDivisor;
  uint32_t samplesPerFrame;
  uint32_t rateIndex;
  uint32_t sourceAttached;
  void* source;                 // compared only
  uint32_t holdMode;
  uint32_t endFrame;
  uint32_t justStarted;
  LngObject* language;          // not owned
  uint32_t restartPending;
  uint8_t* savedFrame;          // owned; its capacity and the bytes kept in it
  uint32_t savedFrameCapacity;
  uint32_t savedFrameSize;
  uint32_t searchMode;
  const void* suppliedResult;   // set only during GetResultEx
  uint32_t activationSet;
} RecObject;

typedef struct RecGrmObject {
  RecObject rec;
  const RecNotifyIface* notifyIface;
  uint32_t resync;
} RecGrmObject;

extern const RecObjectClass RecObject_Class;
extern const RecGrmObjectClass RecGrmObject_Class;

// Engine kind 6 and a language of 8, 11 or 16 kHz, else 0x85F02012;
// language data without chunk 0xA00 0x85F02100; the engine's creation out
// of memory 0x8000200A.
QxResult RecObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t engineKind, LngObject* language);
QxResult RecObject_Term(void* object);
void* RecObject_GetInterface(void* object, uint32_t id);
int RecObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* RecObject_GetClass(void);

QxResult RecGrmObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t engineKind,
                          LngObject* language);
void* RecGrmObject_GetInterface(void* object, uint32_t id);
int RecGrmObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* RecGrmObject_GetClass(void);

// Rec.
QxResult RecObject_GetResultEx(void* object, const void* source, void** result);
QxResult RecObject_SetContext(void* object, void* context, const uint32_t* rules, uint32_t searchMode,
                              const void* modeArgument);
QxResult RecObject_ReleaseContext(void* object);
QxResult RecObject_SetStateBlock(void* object, const void* block, uint32_t size);
QxResult RecObject_GetContext(void* object, void** context);
QxResult RecObject_GetParams(void* object, RecParam* pairs, uint32_t count);
QxResult RecObject_SetParams(void* object, const RecParam* pairs, uint32_t count);
QxResult RecObject_Commit(void* object);
QxResult RecObject_GetActiveParams(void* object, RecParam* pairs, uint32_t count);
QxResult RecObject_GetStateBlock(void* object, void* buffer, uint32_t* size);
QxResult RecObject_SetActiveRules(void* object, const uint32_t* ids, uint32_t count);
QxResult RecObject_GetActiveRules(void* object, uint32_t** ids, uint32_t* count);
QxResult RecObject_FreeRuleIds(void* object, uint32_t* ids);
QxResult RecObject_GetEngineResult(void* object, void** handle);
QxResult RecObject_FreeEngineResult(void* object, void* handle);
QxResult RecObject_GetResult(void* object, void** result);
uint32_t RecObject_GetContextKind(void* object);
QxResult RecObject_Reserved17(void* object, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e,
                              uintptr_t f, uintptr_t* out);
const char* RecObject_GetLanguageName(void* object);
QxResult RecObject_GetContextBlob(void* object, uint32_t includeNames, uint32_t includeValues, void** blob,
                                  uint32_t* size);
QxResult RecObject_FreeContextBlob(void* object, void* blob);
QxResult RecObject_GetContextBlobEx(void* object, uint32_t ignored, uint32_t byteOrder, uint32_t charWidth,
                                    uint32_t platform, uint32_t includeNames, uint32_t includeValues, void** blob,
                                    uint32_t* size);
QxResult RecObject_Reserved23(void* object, uint32_t option);
QxResult RecObject_GetContextBlobV(void* object, uint32_t includeNames, uint32_t includeValues, void* buffer,
                                   uint32_t* size);
QxResult RecObject_SetNamedData(void* object, const char* name, const void* data, uint32_t size);

// DataSink.
QxResult RecObject_Start(void* object);
QxResult RecObject_ProcessData(void* object, const void* frame, uint32_t size, uint32_t* finished, FxEvent* event,
                               uint32_t* moreEvents);
QxResult RecObject_Stop(void* object);
QxResult RecObject_SetFrameOffset(void* object, uint32_t frame);
QxResult RecObject_SetTiming(void* object, uint16_t multiplier, uint16_t divisor, uint32_t samplesPerFrame);
QxResult RecObject_AttachSource(void* object, void* source);
QxResult RecObject_DetachSource(void* object, void* source);
QxResult RecObject_Notify(void* object, uint32_t code);
QxResult RecObject_GetFrameFormat(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame);

// RecGrmObject: the extended SetContext and the re-reading of the rules.
QxResult RecGrmObject_SetContext(void* object, void* context, const uint32_t* rules, uint32_t searchMode,
                                 const void* modeArgument);
QxResult RecGrmObject_Resync(void* object);

}  // extern "C"

namespace recobject {

inline RecObject* self(void* object) { return static_cast<RecObject*>(object); }
inline const RecObjectClass& recClass(const void* object) { return *ooc::classAs<RecObjectClass>(object); }

// An engine status as a result word: the engine out of memory first, then
// 0, 2 and any other status.
QxResult mapStatus(const RecObject* s, uint32_t status);
// The sample position of absolute frame f.
uint32_t samplePosition(const RecObject* s, uint32_t frame);

}  // namespace recobject
