#pragma once
// TTSEG, the engine glue between the server's SAPI adapter and the outside
// text-to-speech core components. The adapter reaches it through one
// function table (ttseg_GetInterface; not exported, the adapter calls the
// provider directly). A class, one per process, opened on a broker class,
// owns the catalogue of engine products and the list of open instances; an
// engine instance, one per engine object, owns the loaded components (pre-
// processor, grapheme-to-phoneme, voice font, markup parser), two parameter
// containers (the values in force and those of a running change request),
// a state section and the per-speak state. The instance publishes its
// current parameter container in its resource record, where every
// component opened on the instance's resource handle reads it.
#include <cstdint>

#include "runtime/qx_broker.h"
#include "runtime/qx_types.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

extern "C" {

enum {
  kTtsegClassTag = 52653,
  kTtsegObjectTag = 52652,  // also the id of the instance's state section
};

// One numbered parameter (ttseg_SetParams, ttseg_GetParams, the initial
// list of ttseg_ObjOpen). String ids carry their text in `string`; in
// ttseg_GetParams `string` is the caller's buffer and `value` its size. Id
// 21 carries the dump object, a pointer, in `object`.
typedef struct TtsegParam {
  uint32_t id;
  union {
    uint16_t value;  // s16 for ids 14, 15, 16, 18
    void* object;
  };
  char* string;
} TtsegParam;

enum {
  kTtsegFrequency = 2,
  kTtsegLanguage = 3,
  kTtsegPitch = 4,
  kTtsegRate = 5,
  kTtsegVoice = 6,
  kTtsegVolume = 7,
  kTtsegWaitFactor = 8,
  kTtsegMarkerMode = 9,
  kTtsegReadMode = 10,
  kTtsegTypeOfDoc = 11,
  kTtsegTypeOfMarkup = 12,
  kTtsegInputCharset = 13,
  kTtsegJumpBack = 14,
  kTtsegPitchRelChange = 15,
  kTtsegRateRelChange = 16,
  kTtsegRateWpm = 17,
  kTtsegVolumeRelChange = 18,
  kTtsegLoadCustomG2p = 19,
  kTtsegUnloadCustomG2p = 20,
  kTtsegDumpObject = 21,
  kTtsegCoder = 22,
  kTtsegReduction = 23,
  kTtsegTypeOfOutput = 24,
  kTtsegEmpty25 = 25,
  kTtsegEmpty26 = 26,
  kTtsegZero27 = 27,
  kTtsegInputCharsetName = 28,
  kTtsegParamCount = 29,  // the size of a list that asks for every parameter
};

// The adapter's callbacks; the first argument is always its user data.
// Input text: on entry *length is the buffer's capacity, on return the
// bytes written; non-zero means no more text.
typedef QxResult (*TtsegInputTextFn)(void* user, uint32_t* length, char* buffer);
typedef QxResult (*TtsegDictLookUpFn)(void* user, const char* word, uint16_t* size, char* text);
// Output: on entry the data of this piece, on return empty buffers for the
// next piece with their capacities in the count fields.
typedef QxResult (*TtsegOutputFn)(void* user, uint16_t code, int16_t** pcm, uint32_t* pcmCount,
                                  TtsegOutMarker** markers, uint32_t* markerCount);
typedef QxResult (*TtsegTranscriptionFn)(void* user, uint16_t code, char** text, uint32_t* textLength,
                                         TtsegOutMarker** markers, uint32_t* markerCount);

typedef struct TtsegCallbacks {
  TtsegInputTextFn inputText;
  TtsegDictLookUpFn dictLookUp;  // optional
  TtsegOutputFn output;
  TtsegTranscriptionFn transcription;  // optional
  uintptr_t reserved;                  // kept, never called
} TtsegCallbacks;

// Catalogue records, filled into arrays the caller supplies.
typedef struct ProductInfo {
  char name[128];
  char key[128];
  char version[12];
} ProductInfo;

typedef struct LanguageInfo {
  char name[128];
  char code[12];
  char version[12];
} LanguageInfo;

typedef struct VoiceInfo {
  char name[128];
  char languageName[128];
  char age[12];
  char type[20];
  char version[12];
} VoiceInfo;

typedef struct DocumentInfo {
  char name[128];
  char languageName[128];
  char command[12];
  char manufacturer[128];
  char version[12];
} DocumentInfo;

typedef struct CustomG2PInfo {
  char name[128];
  char languageName[128];
  char version[12];
} CustomG2PInfo;

typedef struct SpeechDBInfo {
  char languageName[128];
  char name[128];
  char version[12];
  char coder[12];
  char reduction[12];
  uint16_t frequency;
} SpeechDBInfo;

static_assert(sizeof(ProductInfo) == 268 && sizeof(LanguageInfo) == 152 && sizeof(VoiceInfo) == 300);
static_assert(sizeof(DocumentInfo) == 408 && sizeof(CustomG2PInfo) == 268 && sizeof(SpeechDBInfo) == 294);

QxResult ttseg_ClassOpen(BrokerClass* brokerClass, ResourceHandle resource, SafeHandle* out);
QxResult ttseg_ClassClose(SafeHandle cls);
QxResult ttseg_ObjOpen(SafeHandle cls, ResourceHandle resource, const TtsegCallbacks* callbacks, void* user,
                       const TtsegParam* params, uint16_t count, uint32_t* results, SafeHandle* out);
QxResult ttseg_ObjClose(SafeHandle instance);
QxResult ttseg_GetParams(SafeHandle instance, TtsegParam* params, uint16_t* count);
QxResult ttseg_SetParams(SafeHandle instance, uint16_t count, const TtsegParam* params, uint32_t* results);
QxResult ttseg_ResetParams(SafeHandle instance, const uint32_t* ids, uint16_t count, uint32_t* results);
QxResult ttseg_Break(SafeHandle instance);

// Speaking: the engine text, read through the adapter's input callback, in
// audio and markers through its output callback, sentence by sentence,
// before the call returns. SpeakEx also speaks a URI fetched through the
// network object, and takes a content type ("default", "text/plain" with an
// optional "charset=", "text/xml", "application/synthesis+ssml").
QxResult ttseg_Speak(SafeHandle instance);
QxResult ttseg_SpeakEx(SafeHandle instance, const char* uri, const char* contentType, SafeHandle stream);
// The phoneme text of the input, through the adapter's transcription
// callback.
QxResult ttseg_Transcribe(SafeHandle instance);

// Speaks the text of the last speak again from a sentence, a bookmark or a
// type-512 marker.
enum { kTtsegAbsolute = 0, kTtsegBackward = 1, kTtsegForward = 2 };
enum { kTtsegBySentence = 0, kTtsegByBookmark = 1, kTtsegBy512 = 2 };
QxResult ttseg_SpeakFromPosition(SafeHandle instance, uint32_t direction, uint32_t unit, uint32_t count);

QxResult ttseg_GetProductList(SafeHandle cls, uintptr_t reserved1, uintptr_t reserved2, ProductInfo* products,
                              uint32_t* count);
QxResult ttseg_GetLanguageList(SafeHandle cls, const ProductInfo* product, uintptr_t reserved1,
                               uintptr_t reserved2, LanguageInfo* languages, uint32_t* count);
QxResult ttseg_GetVoiceList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language,
                            uintptr_t reserved1, uintptr_t reserved2, VoiceInfo* voices, uint32_t* count);
QxResult ttseg_GetDocumentList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language,
                               uintptr_t reserved1, uintptr_t reserved2, DocumentInfo* documents,
                               uint32_t* count);
QxResult ttseg_GetCustomG2PList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language,
                                uintptr_t reserved1, uintptr_t reserved2, CustomG2PInfo* dictionaries,
                                uint32_t* count);
QxResult ttseg_GetSpeechDBList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language,
                               const VoiceInfo* voice, uintptr_t reserved1, uintptr_t reserved2,
                               SpeechDBInfo* databases, uint32_t* count);

typedef QxResult (*TtsegReservedFn)(void);

// The function table: two zero words, then the operations in table order.
typedef struct TtsegInterface {
  uintptr_t reserved[2];
  QxResult (*ClassOpen)(BrokerClass* brokerClass, ResourceHandle resource, SafeHandle* out);
  QxResult (*ClassClose)(SafeHandle cls);
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, const TtsegCallbacks* callbacks, void* user,
                      const TtsegParam* params, uint16_t count, uint32_t* results, SafeHandle* out);
  QxResult (*ObjClose)(SafeHandle instance);
  QxResult (*GetParams)(SafeHandle instance, TtsegParam* params, uint16_t* count);
  QxResult (*SetParams)(SafeHandle instance, uint16_t count, const TtsegParam* params, uint32_t* results);
  QxResult (*ResetParams)(SafeHandle instance, const uint32_t* ids, uint16_t count, uint32_t* results);
  QxResult (*Speak)(SafeHandle instance);
  QxResult (*Break)(SafeHandle instance);
  QxResult (*Transcribe)(SafeHandle instance);
  QxResult (*GetProductList)(SafeHandle, uintptr_t, uintptr_t, ProductInfo*, uint32_t*);
  QxResult (*GetLanguageList)(SafeHandle, const ProductInfo*, uintptr_t, uintptr_t, LanguageInfo*, uint32_t*);
  QxResult (*GetVoiceList)(SafeHandle, const ProductInfo*, const LanguageInfo*, uintptr_t, uintptr_t, VoiceInfo*,
                           uint32_t*);
  QxResult (*GetDocumentList)(SafeHandle, const ProductInfo*, const LanguageInfo*, uintptr_t, uintptr_t,
                              DocumentInfo*, uint32_t*);
  QxResult (*GetCustomG2PList)(SafeHandle, const ProductInfo*, const LanguageInfo*, uintptr_t, uintptr_t,
                               CustomG2PInfo*, uint32_t*);
  QxResult (*SpeakFromPosition)(SafeHandle instance, uint32_t direction, uint32_t unit, uint32_t count);
  TtsegReservedFn reserved17[3];
  QxResult (*GetSpeechDBList)(SafeHandle, const ProductInfo*, const LanguageInfo*, const VoiceInfo*, uintptr_t,
                              uintptr_t, SpeechDBInfo*, uint32_t*);
  TtsegReservedFn reserved21;
  QxResult (*SpeakEx)(SafeHandle instance, const char* uri, const char* contentType, SafeHandle stream);
} TtsegInterface;

// Versions 0 and 3 give the table; any other 0x81202001. The CE 5 edition
// compares only the low byte of the version.
QxResult ttseg_GetInterface(uint32_t version, const TtsegInterface** table);

}  // extern "C"
