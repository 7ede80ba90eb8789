#pragma once
// The result objects: what the recognizer found for one utterance.
// ResultObject, the base of every result class, takes the engine's result
// from the recognizer when it is made and gives it back when it is
// deleted, so a result must be deleted before its recognizer. ResGrmObject,
// the class grammar contexts make through the engine factory's result
// factory, turns the engine result into a result grammar (the recognised
// paths walked back through the grammar context) and answers Result
// (interface 30) and ResGrm (interface 29) from it.
//
// A constructor that fails undoes what it did, the engine result given
// back included: the creator frees the storage and nothing else.
#include <cstdint>

#include "recognizer/api/result/result_iface.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/framework/api_object.h"
#include "runtime/qx_edition.h"

namespace resultobject {

inline constexpr QxResult kUnknownKind = qx::result(0x85F02019);
inline constexpr QxResult kBufferTooSmall = qx::result(0x85F02009);

}  // namespace resultobject

extern "C" {

typedef struct ResultObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  ResultIface result;
} ResultObjectClass;

typedef struct ResGrmObjectClass {
  ResultObjectClass result;
  ResGrmIface resGrm;
} ResGrmObjectClass;

typedef struct ResultObject {
  AsrObject asr;
  const ResultIface* resultIface;
  const void* recognizer;       // its Rec interface, not owned
  LowLevelResult* engineResult;  // the recognizer's, given back at deletion
} ResultObject;

typedef struct ResGrmObject {
  ResultObject result;
  const ResGrmIface* resGrmIface;
  GrmResHandle* resultGrammar;  // owned
  GrmResultRecord record;       // the engine result's kind, count and hypotheses
} ResGrmObject;

extern const ResultObjectClass ResultObject_Class;
extern const ResGrmObjectClass ResGrmObject_Class;

// AsrObject construction, then the engine result fetched through the
// recognizer's GetEngineResult, stored in the object and in *engineResult.
QxResult ResultObject_Init(void* object, void* owner, ResourceHandle resource, const void* recognizer,
                           LowLevelResult** engineResult);
// Gives the engine result back through the recognizer.
QxResult ResultObject_Term(void* object);
void* ResultObject_GetInterface(void* object, uint32_t id);
int ResultObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* ResultObject_GetClass(void);

// The result of the recognizer's utterance over the context object's
// grammar context: engine result kinds 0 to 3 (else 0x85F02019), at most
// `maxNBest` utterances, positions offset by `time`.
QxResult ResGrmObject_Con(void* object, void* owner, ResourceHandle resource, const void* recognizer,
                          void* context, uint32_t maxNBest, uint32_t time);
QxResult ResGrmObject_Term(void* object);
void* ResGrmObject_GetInterface(void* object, uint32_t id);
int ResGrmObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* ResGrmObject_GetClass(void);

QxResult ResGrmObject_GetNbrOfUtterances(void* object, uint32_t* count);
// Kind 0 type 0, kind 3 type 1 (a false recognition); kinds 1 and 2 0x85F02019.
QxResult ResGrmObject_GetType(void* object, uint32_t* type);
QxResult ResGrmObject_GetInfo(void* object, uint32_t utterance, ResultInfo* info);
QxResult ResGrmObject_GetWords(void* object, uint32_t utterance, uint32_t* confidence, char16_t* words,
                               uint32_t* size);
QxResult ResGrmObject_GetString(void* object, uint32_t utterance, uint32_t* confidence, char16_t* text,
                                uint32_t* size);
QxResult ResGrmObject_GetTags(void* object, uint32_t utterance, uint32_t* confidence, char16_t* text,
                              uint32_t* size);

}  // extern "C"
