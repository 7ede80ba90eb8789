#pragma once
// The language objects. LngObject describes the engine's language: the
// factory builds it once over the language data block it was given, and the
// recognizer, contexts, grammars, lexicon and front end all read it. It opens
// the language data accessor over the block (owned), and keeps what those
// objects ask for: the language name and code, the sample rate as a rate
// code, the frame shift, the transcription kind, the built-in dictionary and
// the phoneme tables. The block is read in place: it stays the caller's and
// must outlive the object.
//
// LngNameOnly is a minimal language descriptor that carries only a name.
//
// Both answer the language interface, which has no interface id: a consumer
// is handed the address of the interface field itself.
#include <cstdint>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/framework/api_object.h"
#include "runtime/qx_edition.h"

extern "C" {

enum {
  kLngCodeUnits = 8,  // units of the language code, taken from the first bytes of its chunk
  kLngTranscriptionBroad = 0,
  kLngTranscriptionNarrow = 1,
};

#if QX_EDITION_CE5
// The language interface of the CE 5 edition. Its class has no interface
// tables (the factory reads the language code from the object directly):
// the table of the object's interface field is the library's own.
typedef struct LngIface {
  uintptr_t offset;
  const char16_t* (*GetLanguageCode)(void* object);
  const char* (*GetLanguageName)(void* object);
} LngIface;

typedef struct LngObjectClass {
  AsrObjectClass asr;
  uintptr_t reserved[kOocReservedWords];
} LngObjectClass;
#else
// The language interface: each method takes the object (the interface
// pointer less the offset word) and answers a reference.
typedef struct LngIface {
  // The NUL-terminated UTF-16 language code (LngObject) or name (LngNameOnly).
  const char16_t* (*GetLanguageCode)(void* object);
  // The NUL-terminated 8-bit language name (the acoustic model's name).
  const char* (*GetLanguageName)(void* object);
  uintptr_t offset;
} LngIface;

typedef struct LngObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  LngIface lng;
} LngObjectClass;

typedef struct LngNameOnlyClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  LngIface lng;
} LngNameOnlyClass;
#endif

typedef struct LngObject {
  AsrObject asr;
  const LngIface* lngIface;
  HeapHandle heap;  // the object's own heap
  // The language data block as given (not owned, not copied).
  const uint8_t* data;
  uint32_t size;
  // The same block again, as the front end reads it.
  const uint8_t* frontEndData;
  uint32_t frontEndSize;
  const char* languageName;  // into chunk 1, NUL-terminated within it
  // The built-in dictionary (chunk 0x1000), or null and 0.
  const uint8_t* dictionary;
  uint32_t dictionarySize;
  // The phoneme tables (chunk 0x900) or nulls: its size and payload, then the
  // sub-chunks 0x901 (u16 symbol count, u16 replacement count, u16 symbol
  // width, u16 replacement field width), 0x902 (replacement count pairs of
  // fields, pattern and replacement) and 0x903 (symbol count fields). Every
  // table is checked to hold its records, each field NUL-terminated.
  uint32_t phonemeChunkSize;
  const uint8_t* phonemeChunk;
  const uint8_t* phonemeHeader;
  const uint8_t* phonemeReplacements;
  const uint8_t* phonemeSymbols;
  uint32_t transcriptionKind;                 // kLngTranscriptionBroad or kLngTranscriptionNarrow
  char16_t languageCode[kLngCodeUnits + 1];   // always NUL-terminated
  uint32_t rateCode;                          // kHz: 8, 11 or 16
  uint32_t frameShift;                        // samples per frame
  uint32_t frontEndOption;
  uint32_t noiseOption;  // chunk 0x220's word plus one, 0 without it (the front end's noise set-up)
  LangData* langData;    // owned
} LngObject;

typedef struct LngNameOnly {
  HeapObject heapObject;
  const LngIface* lngIface;
  void* name;  // owned QXString, on the object's heap
} LngNameOnly;

#if QX_EDITION_CE5
extern LngObjectClass LngObject_Class;
// A class that adds no slot of its own; its language table is the library's.
extern ooc5::PlainClass LngNameOnly_Class;
#else
extern const LngObjectClass LngObject_Class;
extern const LngNameOnlyClass LngNameOnly_Class;
#endif

// Builds the object over `size` bytes of language data at `data`. Refuses
// with 0x85F03600 data that is not usable (not type 16, a required chunk
// missing or too short, a rate other than 8000, 11000 or 16000 Hz, a
// transcription kind other than "Broad" or "Narrow", phoneme tables that do
// not hold their records), with 0x85F03648 a block of an incompatible
// version, with the reader's word a block it cannot read or one without
// chunk 1, and with 0x85F0200A when the accessor cannot be opened (out of
// memory, or tables it refuses). A failed construction keeps nothing open:
// the storage may be freed, or deleted.
QxResult LngObject_Con(void* object, void* owner, ResourceHandle resource, const void* data, uint32_t size);
QxResult LngObject_Term(void* object);
const char16_t* LngObject_GetLanguageCode(void* object);
const char* LngObject_GetLanguageName(void* object);
// The 128-byte language block that contexts and saved states must match.
const uint8_t* LngObject_GetLanguageBlock(void* object);
const ClassDescriptor* LngObject_GetClass(void);

// Copies the UTF-16 name; out of memory 0x8760200A.
QxResult LngNameOnly_Con(void* object, const char16_t* name);
QxResult LngNameOnly_Term(void* object);
const char16_t* LngNameOnly_GetLanguageCode(void* object);
const char* LngNameOnly_GetLanguageName(void* object);
const ClassDescriptor* LngNameOnly_GetClass(void);

}  // extern "C"

namespace lng {

// Makes a constructed object a LngObject: its class and interface fields.
void installClass(LngObject* s);

// The language interface's answers, through the interface pointer a
// consumer was handed.
inline const char16_t* languageCode(const void* iface) {
  return ooc::interfaceTable<LngIface>(iface)->GetLanguageCode(ooc::interfaceObject<LngIface>(iface));
}
inline const char* languageName(const void* iface) {
  return ooc::interfaceTable<LngIface>(iface)->GetLanguageName(ooc::interfaceObject<LngIface>(iface));
}

}  // namespace lng
