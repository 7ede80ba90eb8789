#pragma once
// The grapheme-to-phoneme objects. ApiG2P is the engine API object with the
// G2P interface (id 15); it builds the two array answers on five primitive
// methods that its subclasses supply. BigG2P implements the primitives over
// a plug-in's function table (g2p_plugin.h): it opens one plug-in instance
// and transcribes one word at a time under its own section. FacBigG2P first
// loads the plug-in library for a language code and takes the table from
// it; the engine factory creates it, the lexicon uses its G2P interface.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/framework/brok_library.h"
#include "recognizer/lexicon/g2p/g2p_plugin.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_section.h"

extern "C" {

enum {
  kG2pInterfaceId = 15,
  kG2pSectionId = 55904,
  kG2pLongestWord = kG2pWordCapacity - 1,  // characters, without the NUL
};

// An element of the pronunciation list: the transcription's bytes (followed
// by one zero byte the length does not count) and their count.
typedef struct G2pPronunciation {
  const void* data;
  uint32_t length;
} G2pPronunciation;

#if QX_EDITION_CE5
// The CE 5 edition's G2P interface: the primitives alone, in this order.
// There is no ApiG2P level: BigG2P derives from AsrObject, and the class
// that loads the plug-in is named BrokeredG2P.
typedef struct G2pIface {
  uintptr_t offset;
  const void* (*GetResult)(void* object, uint32_t index);
  QxResult (*ReleaseResult)(void* object);
  uint32_t (*GetResultCount)(void* object);
  uint32_t (*GetResultLength)(void* object, uint32_t index);
  QxResult (*Transcribe)(void* object, const char16_t* word);
} G2pIface;

typedef struct BigG2PClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    G2pIface g2p;
  } own;
} BigG2PClass;

typedef struct BrokeredG2PClass {
  BigG2PClass big;
  uintptr_t reserved[kOocReservedWords];
} BrokeredG2PClass;
#else
// The G2P interface; each method takes the object (the interface pointer
// less the offset word).
typedef struct G2pIface {
  QxResult (*Transcribe)(void* object, const char16_t* word);
  uint32_t (*GetResultLength)(void* object, uint32_t index);
  uint32_t (*GetResultCount)(void* object);
  const void* (*GetResult)(void* object, uint32_t index);
  QxResult (*ReleaseResult)(void* object);
  QxResult (*GetTranscriptions)(void* object, const char16_t* word, PublicTranscription** array, uint32_t* count);
  QxResult (*FreeTranscriptions)(void* object, PublicTranscription* array);
  const char16_t* (*GetLanguage)(void* object);
  QxResult (*GetPronunciationList)(void* object, const char16_t* word, G2pPronunciation** list, uint32_t* count);
  QxResult (*FreePronunciationList)(void* object, G2pPronunciation* list);
  uintptr_t offset;
} G2pIface;

typedef struct ApiG2PClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  G2pIface g2p;
} ApiG2PClass;
#endif

typedef struct ApiG2P {
  AsrObject asr;
  const G2pIface* g2pIface;
} ApiG2P;

typedef struct BigG2P {
  ApiG2P api;
  const G2pPlugin* plugin;
  void* instance;        // from the plug-in's ObjOpen, null when none is open
  MessageBlock* result;  // block 14 of the current message, or null
  MessageObject* message;  // the current message, or null
  ResourceHandle resource;
  SectionHandle section;
} BigG2P;

typedef struct FacBigG2P {
  BigG2P big;
  BrokLibrary* library;    // loaded while the object lives
  char16_t language[4];    // the code's first three characters as given, NUL
} FacBigG2P;

#if QX_EDITION_CE5
extern BigG2PClass BigG2P_Class;
extern BrokeredG2PClass BrokeredG2P_Class;
#else
extern const ApiG2PClass ApiG2P_Class;
extern const ApiG2PClass BigG2P_Class;
extern const ApiG2PClass FacBigG2P_Class;
#endif

QxResult ApiG2P_Con(void* object, void* factory, ResourceHandle resource);
void* ApiG2P_GetInterface(void* object, uint32_t id);
// Transcribes the word and answers one PublicTranscription per result (type
// 1, the bytes copied with one zero byte the size does not count, the
// object's language, POS -1), in one block from the object's allocation
// slot. Out of memory 0x85F0200A with nothing written; the answer is that of
// ReleaseResult.
QxResult ApiG2P_GetTranscriptions(void* object, const char16_t* word, PublicTranscription** array,
                                  uint32_t* count);
QxResult ApiG2P_FreeTranscriptions(void* object, PublicTranscription* array);
// As GetTranscriptions, with {data, length} elements.
QxResult ApiG2P_GetPronunciationList(void* object, const char16_t* word, G2pPronunciation** list, uint32_t* count);
QxResult ApiG2P_FreePronunciationList(void* object, G2pPronunciation* list);
const ClassDescriptor* ApiG2P_GetClass(void);

// Opens a plug-in instance (null class handle, the resource handle) and the
// section; failures come back as they are and leave nothing open.
QxResult BigG2P_Con(void* object, void* factory, ResourceHandle resource, const G2pPlugin* plugin);
// ReleaseResult, the plug-in's ObjClose, the section's close; the first
// failure stops and is returned.
QxResult BigG2P_Term(void* object);
// Puts the word into a new message and lets the plug-in transcribe it under
// the section. A null word 0x85F02006; one longer than kG2pLongestWord
// characters is refused with 0x85F02009 (it does not fit the word block).
// Without block 14 afterwards: the message service's not-found word.
QxResult BigG2P_Transcribe(void* object, const char16_t* word);
// The byte count of block 14 (never beyond what the block holds); the index
// is not used.
uint32_t BigG2P_GetResultLength(void* object, uint32_t index);
uint32_t BigG2P_GetResultCount(void* object);
const void* BigG2P_GetResult(void* object, uint32_t index);
QxResult BigG2P_ReleaseResult(void* object);
int BigG2P_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* BigG2P_GetClass(void);

// Loads the plug-in "qolmg2p" + the code's first three characters in lower
// case (".dll" added), after the directory when one is given (joined as it
// is: the directory ends with its separator), resolves g2p_GetInterface,
// asks it for the version 2 table and opens an instance. The three
// characters must be ASCII letters or digits: 0x85F02007 otherwise. Out of
// memory 0x85F0200A; library, entry and plug-in failures come back as they
// are. A failed construction leaves nothing loaded or open.
QxResult FacBigG2P_Con(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode,
                       const char16_t* directory);
// The same over the plug-in "paxelg2p" + the code's three characters, found
// by its name alone (no directory).
QxResult FacBigG2P_ConPaxel(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode);
QxResult FacBigG2P_Term(void* object);
const char16_t* FacBigG2P_GetLanguage(void* object);
const ClassDescriptor* FacBigG2P_GetClass(void);

}  // extern "C"

namespace g2p {

#if !QX_EDITION_CE5
inline const G2pIface& methods(const void* object) { return ooc::classAs<ApiG2PClass>(object)->g2p; }
#endif

// Make a constructed object a BigG2P or a FacBigG2P: its class and
// interface fields.
void installBigClass(BigG2P* s);
void installFacBigClass(FacBigG2P* s);

}  // namespace g2p
