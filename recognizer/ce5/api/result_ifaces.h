#pragma once
// The result interfaces of the CE 5 edition: Result (getter position 9,
// four methods, abstract in ResultObject), ResGrm (position 11, the tags
// first, the reverse of the CE 6 order) and the one-method ResultFactory.
// Tables start with their offset word.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef struct ResultInfo ResultInfo;

typedef struct ResultIface {
  uintptr_t offset;
  QxResult (*GetInfo)(void* result, uint32_t utterance, ResultInfo* info);
  QxResult (*GetNbrOfUtterances)(void* result, uint32_t* count);
  QxResult (*GetType)(void* result, uint32_t* type);
  QxResult (*GetWords)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* words, uint32_t* size);
} ResultIface;

typedef struct ResGrmIface {
  uintptr_t offset;
  QxResult (*GetTags)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size);
  QxResult (*GetString)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size);
} ResGrmIface;

typedef struct ResultFactoryIface {
  uintptr_t offset;
  QxResult (*CreateResult)(void* factory, const void* recognizer, void* context, uint32_t maxNBest, uint32_t time,
                           void** result);
} ResultFactoryIface;

}  // extern "C"
