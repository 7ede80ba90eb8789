#pragma once
// The low-level recognizer: the plain-function interface through which the
// engine API's recognizer object runs recognition. One RecognizerInstance
// owns a module graph (scorer, decoders, extra-event detector); the caller
// attaches language data, installs a compiled context, sets parameters,
// feeds feature frames one utterance at a time and fetches the result.
//
// Every entry point is synchronous, checks the instance first (3 null, 5
// not an instance) and answers a small status (AsrStatus); the status is
// also recorded as the graph's error so a later look at the error word finds
// it in the low byte.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/ctxdata/ctxdata.h"

extern "C" {

enum AsrStatus : uint32_t {
  kAsrOk = 0,
  kAsrFailed = 1,  // a posted event or a builder failed
  kAsrOutOfMemory = 2,
  kAsrNullInstance = 3,
  kAsrNullArgument = 4,
  kAsrNotInstance = 5,  // also: a missing state transition
  kAsrWrongState = 7,
  kAsrUnknownData = 8,
  kAsrNoNetwork = 9,
  kAsrFormatMismatch = 10,
  kAsrCallbackFailed = 11,
  kAsrLanguageMismatch = 12,
  kAsrBadParam = 14,
  kAsrNoSecondPass = 16,
  kAsrNoExtraEventBlob = 17,
  kAsrNeedsImageFeature = 18,
  kAsrNeedsDataFeature = 19,
};

// Recognizer parameters.
enum : uint32_t {
  kAsrParamTrailingSilenceMode = 1,
  kAsrParamMinTrailingSilence2ms = 4,
  kAsrParamMinTrailingSilence = 6,
  kAsrParamAccuracy = 8,
  kAsrParamGarbage = 10,
  kAsrParamMaxNBestSecondPass = 15,
  kAsrParamSecondPassEnable = 17,
  kAsrParamExtraEventEnable = 20,
  kAsrParamInitBeamWidth = 21,
  kAsrParamActivationPenalty = 22,
  kAsrParamNoEffect = 23,
  kAsrParamDistanceApproximation = 24,
  kAsrParamMode3Table = 25,
  kAsrParamWord26 = 26,
};

// Output flags of asrspill_ProcessFrames.
enum : uint32_t { kAsrFlagEndOfUtterance = 4, kAsrFlagResultReady = 8 };

// Data types a data handle may carry (its first word).
enum : uint32_t { kAsrDataStateBlob = 4, kAsrDataLanguage = 16, kAsrDataExtraEvents = 0x2001 };

// The result handed to the owner; every level is its own heap block.
typedef struct AsrAlternative {
  int32_t confidence;  // 0-10000, -1 when none is computed
  int32_t score;       // a cost: lower is better
  uint32_t word;       // an entry of the installed context
} AsrAlternative;

typedef struct AsrItem {
  uint32_t alternativeCount;
  uint32_t start, end;  // sample positions
  AsrAlternative* alternatives;
} AsrItem;

typedef struct AsrHypothesis {
  uint32_t itemCount;
  int32_t confidence;
  int32_t score;
  uint32_t start, end;
  AsrItem* items;
} AsrHypothesis;

typedef struct LowLevelResult {
  uint32_t hypothesisCount;
  AsrHypothesis* hypotheses;
  uint32_t flag;  // 3 when the extra-event detector scored better than the best hypothesis
} LowLevelResult;

// Score offsets of asrspill_GetResultEx: one per hypothesis, in list order.
typedef struct AsrScoreOffsets {
  uint32_t count;
  const int32_t* values;
} AsrScoreOffsets;

// Process-wide: the result word of the last creation that ran out of memory
// (the engine API reads and clears it).
extern uint32_t asrspill_LastCreateError;

RecognizerInstance* asrspill_Create(HeapHandle heap, const AsrOwnerCallbacks* callbacks, void* user);
uint32_t asrspill_Destroy(RecognizerInstance* instance);
uint32_t asrspill_CheckHandle(const RecognizerInstance* instance);

uint32_t asrspill_SetData(RecognizerInstance* instance, const CtxDataHandle* data);
// The state blob (data type 4): {4, blob size, input format, language
// block, scorer state}. A null buffer asks for the size only; a buffer
// smaller than the blob gets the size and status 1.
uint32_t asrspill_GetStateData(RecognizerInstance* instance, uint32_t ignored, void* buffer, uint32_t* inOutSize);
int asrspill_SetNamedData(RecognizerInstance* instance, const char* name, const void* data, uint32_t size);

// The option of asrspill_SetContext in the tree modes. Requested mode 6
// takes a network image written by asrspill_WriteNetworkImage: its address
// (4-aligned, read in place, outliving the installed network) and its
// length, against which every count and link is checked. The other tree
// modes take a u32: the most words a path of the tree may hold (1-100; 1
// without an option).
typedef struct AsrNetworkImage {
  const void* image;
  uint32_t bytes;
} AsrNetworkImage;

uint32_t asrspill_SetContext(RecognizerInstance* instance, CtxContextHandle* context, uint32_t requestedMode,
                             const void* option);
uint32_t asrspill_GetMode(const RecognizerInstance* instance, uint32_t* mode);
uint32_t asrspill_ApplyNetworkDefaults(RecognizerInstance* instance);

uint32_t asrspill_SetParam(RecognizerInstance* instance, uint32_t id, int32_t value);
uint32_t asrspill_GetParam(RecognizerInstance* instance, uint32_t id, int32_t* value);
uint32_t asrspill_GetParamEffective(RecognizerInstance* instance, uint32_t id, int32_t* value);

// The active entries: a list of entry numbers (a positive count sets
// exactly these, a negative one adds them; entries that are not activatable
// stay active).
uint32_t asrspill_SetActivation(RecognizerInstance* instance, const uint32_t* list, int32_t count);
// The active entries as a new heap list (free it with heap_Free on the
// instance's heap).
uint32_t asrspill_GetActivation(RecognizerInstance* instance, uint32_t** list, uint32_t* count);
void asrspill_ReduceNextActivation(RecognizerInstance* instance);
uint32_t asrspill_CheckOption(const RecognizerInstance* instance, uint32_t value);

uint32_t asrspill_Start(RecognizerInstance* instance);
uint32_t asrspill_SetInputFormat(RecognizerInstance* instance, uint32_t format);
uint32_t asrspill_ProcessFrames(RecognizerInstance* instance, uint32_t format, const void* data, uint32_t bytes,
                                uint32_t* flags);
uint32_t asrspill_EndOfData(RecognizerInstance* instance);
uint32_t asrspill_Stop(RecognizerInstance* instance);
uint32_t asrspill_SecondPass(RecognizerInstance* instance);
// The installed tree network as a network image (a null buffer asks for the
// size): 0; 18 without a tree network (in mode 7 without a graph network,
// 1 with one: the graph network has no image form); 21 when the size given
// differs from the image's. `swap` writes the other byte order.
uint32_t asrspill_SaveNetwork(RecognizerInstance* instance, void* buffer, uint32_t* inOutSize, uint32_t swap);

uint32_t asrspill_GetResult(RecognizerInstance* instance, LowLevelResult** out);
uint32_t asrspill_GetResultEx(RecognizerInstance* instance, const AsrScoreOffsets* offsets, LowLevelResult** out);
uint32_t asrspill_FreeResult(RecognizerInstance* instance, LowLevelResult* result);

uint32_t asrspill_GetFrameInfo(const RecognizerInstance* instance, uint32_t format, uint32_t* callerFrameBytes,
                               uint32_t* milliseconds);
uint32_t asrspill_GetFrameSamples(const RecognizerInstance* instance, uint32_t* samples);
uint32_t asrspill_GetFrameIndex(const RecognizerInstance* instance, int32_t* index);
uint32_t asrspill_SetTimeScale(RecognizerInstance* instance, uint16_t numerator, uint16_t denominator);

// Stored frames: every frame of the utterance, kept for a second pass.
// StoreFrames moves what the instance's readers find on the queues into the
// buffer; RunStoredFrames feeds frames [from, to) through the main decoder
// and the extra-event detector one at a time (1 when one fails).
uint32_t asrspill_StoreFrames(RecognizerInstance* instance);
uint32_t asrspill_RunStoredFrames(RecognizerInstance* instance, uint32_t from, uint32_t to);

const char* asrspill_GetDataVersion(void);
uint32_t asrspill_GetVersion(void);

}  // extern "C"
