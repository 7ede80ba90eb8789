#pragma once
// The result interfaces: Result (interface 30), through which the
// recognizer server reads every result, ResGrm (interface 29) of results
// over a grammar context, and ResultFactory, the one-method interface
// through which a context has its results made. Every method takes the
// object (the interface pointer less the offset word) first and answers a
// result word.
//
// Strings handed out are UTF-16 with a terminating NUL, items joined by one
// space; sizes are in bytes. A null buffer or a size of 0 asks for the
// size; a buffer smaller than the string gets 0x85F02009 and nothing.
#include <cstdint>

#include "recognizer/grammar/result/grm_result.h"
#include "runtime/qx_types.h"

extern "C" {

enum : uint32_t {
  kResultTypeNormal = 0,
  kResultTypeFalseRecognition = 1,  // the extra-event detector beat the best hypothesis
};

// An utterance as GetInfo describes it: the grammar object it names (or
// null) with the tag "JBOs" (zeros without one), then the utterance's
// confidence level (0-10000), its four further values, its items.
typedef struct ResultInfo {
  void* grammar;
  char tag[4];
  uint32_t confidence;
  uint32_t second;
  uint32_t start, end;
  const char16_t* ruleId;
  uint32_t itemCount;
  const GrmResultItem* items;
} ResultInfo;

typedef struct ResultIface {
  QxResult (*GetNbrOfUtterances)(void* result, uint32_t* count);
  QxResult (*GetType)(void* result, uint32_t* type);
  QxResult (*GetInfo)(void* result, uint32_t utterance, ResultInfo* info);
  // The utterance's confidence level and its words (the items that are not tags).
  QxResult (*GetWords)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* words, uint32_t* size);
  uintptr_t offset;
} ResultIface;

typedef struct ResGrmIface {
  // Every item that is not a garbage word, tags included.
  QxResult (*GetString)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size);
  // The tags only.
  QxResult (*GetTags)(void* result, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size);
  uintptr_t offset;
} ResGrmIface;

// A result object for the recognizer (its Rec interface) and the context
// object, with the most utterances to keep and the time of the utterance's
// first frame.
typedef struct ResultFactoryIface {
  QxResult (*CreateResult)(void* factory, const void* recognizer, void* context, uint32_t maxNBest, uint32_t time,
                           void** result);
  uintptr_t offset;
} ResultFactoryIface;

}  // extern "C"
