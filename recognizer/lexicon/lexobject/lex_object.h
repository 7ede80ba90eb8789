#pragma once
// LexObject: the engine API object through which the recognizer server and
// the grammar compiler ask for pronunciations. It builds the lexicon chain
// for the language of the engine data and keeps it, in search order:
//
//   LexRec over the user dictionaries (once one was added), which resolves
//     their entries recursively through its own sub-chain of LexDct links;
//   LexDct over the built-in dictionary of the language data;
//   with a grapheme-to-phoneme object: a LexG2P, or the caller's LexCache
//     whose source is that LexG2P;
//   LexP2SU, which turns phoneme strings into speech units (through a LexB2N
//     kept outside the chain for Narrow languages).
//
// Answers are arrays of PublicTranscription elements owned by a
// QxsTranscription, or queues of transcription records. The dictionary,
// grapheme-to-phoneme and cache objects added stay their callers' and must
// outlive the lexicon's use of them.
#include "recognizer/api/lng_object.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/lexicon/chain/lex_links.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "recognizer/lexicon/p2su/lex_p2su.h"
#include "runtime/qx_edition.h"

extern "C" {

enum {
  kLexInterfaceId = 20,
  // CheckWord statuses.
  kLexWordOk = 0,
  kLexWordRefused = 1,
  kLexWordMalformed = 2,
  kLexWordUnknownSymbol = 3,
};

// The broad-to-narrow creation interface the factory hands over: makes a
// LexB2N on the heap with the next link and stores it in *link.
typedef struct LexB2NCreateIface {
#if QX_EDITION_CE5
  uintptr_t offset;  // this edition's tables lead with it
#endif
  QxResult (*Create)(void* object, void** link, HeapHandle heap, void* next);
#if !QX_EDITION_CE5
  uintptr_t offset;
#endif
} LexB2NCreateIface;

#if QX_EDITION_CE5
// The CE 5 edition's Lex interface: nine methods in this order, no
// CheckWord; the cache given to SetG2PWithCache is the LexCache object
// itself (the cache has no interface in this edition).
typedef struct LexIface {
  uintptr_t offset;
  QxResult (*AddDictionaryLast)(void* object, void* dictionary);
  QxResult (*RemoveDictionaries)(void* object);
  QxResult (*RemoveG2P)(void* object);
  QxResult (*FreePronunciations)(void* object, PublicTranscription* array);
  QxResult (*Lookup)(void* object, TranscriptionRecord* request, uint32_t kindMask, void* queue);
  QxResult (*GetPronunciations)(void* object, const char16_t* word, uint32_t typeMask, PublicTranscription** array,
                                uint32_t* count);
  QxResult (*AddDictionaryFirst)(void* object, void* dictionary);
  QxResult (*SetG2P)(void* object, const void* g2p);
  QxResult (*SetG2PWithCache)(void* object, const void* g2p, const void* cache);
} LexIface;

typedef struct LexObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    LexIface lex;
  } own;
} LexObjectClass;

extern LexObjectClass LexObject_Class;
#else
// The Lex interface (id 20); each method takes the object.
typedef struct LexIface {
  QxResult (*AddDictionaryLast)(void* object, void* dictionary);
  QxResult (*AddDictionaryFirst)(void* object, void* dictionary);
  QxResult (*RemoveDictionaries)(void* object);
  QxResult (*SetG2P)(void* object, const void* g2p);
  QxResult (*SetG2PWithCache)(void* object, const void* g2p, const void* cache);
  QxResult (*RemoveG2P)(void* object);
  QxResult (*GetPronunciations)(void* object, const char16_t* word, uint32_t typeMask, PublicTranscription** array,
                                uint32_t* count);
  QxResult (*FreePronunciations)(void* object, PublicTranscription* array);
  QxResult (*CheckWord)(void* object, const PublicTranscription* transcription, uint32_t* status);
  QxResult (*Lookup)(void* object, TranscriptionRecord* request, uint32_t kindMask, void* queue);
  uintptr_t offset;
} LexIface;

typedef struct LexObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  LexIface lex;
} LexObjectClass;

extern const LexObjectClass LexObject_Class;
#endif

typedef struct LexObject {
  AsrObject asr;
  const LexIface* lexIface;
  HeapHandle heap;             // the object's own heap
  const LngObject* language;
  void* broadToNarrow;         // owned, or null
  LexP2SU* speechUnits;        // owned
  LexDct* firstUser;           // owned sub-chain first -> ... -> last -> null
  LexDct* lastUser;
  LexRec* recursive;           // owned, null until the first user dictionary
  LexG2P* g2p;                 // owned, or null
  LexChain* cache;             // the caller's cache link, or null
  LexDct* builtIn;             // owned
  DctObject* builtInDictionary;  // owned
  void* head;                  // the built-in link, or the recursive link once it exists
  const char* dataVersion;     // the engine's data-version text, as given
} LexObject;

// Builds the built-in part over the language object: the broad-to-narrow
// link for a Narrow language (through the creation interface, when one is
// given), the speech-unit link, the built-in dictionary and its link. Out of
// memory 0x85F0200A; a part's failure is returned as it is. A failed
// construction keeps nothing: the storage may be freed, or deleted.
QxResult LexObject_Con(void* object, void* factory, ResourceHandle resource, const LngObject* language,
                       const char* dataVersion, const void* b2nCreator);
QxResult LexObject_Term(void* object);
void* LexObject_GetInterface(void* object, uint32_t id);
QxResult LexObject_GetStatus(void* object, uint32_t* value);
int LexObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* LexObject_GetClass(void);

// The dictionary link checks the dictionary against the language, model and
// engine (LexDct_Con); a refused dictionary changes nothing.
QxResult LexObject_AddDictionaryLast(void* object, void* dictionary);
QxResult LexObject_AddDictionaryFirst(void* object, void* dictionary);
// Deletes the user-dictionary links; the recursive link stays, with no source.
QxResult LexObject_RemoveDictionaries(void* object);
// Replaces any grapheme-to-phoneme object set before.
QxResult LexObject_SetG2P(void* object, const void* g2p);
QxResult LexObject_SetG2PWithCache(void* object, const void* g2p, const void* cache);
// Deletes the LexG2P and forgets the cache, whose source and next link are
// cleared: both would point at links the lexicon deletes.
QxResult LexObject_RemoveG2P(void* object);
// The word's pronunciations of the public types in the mask; none: count 0
// and a null array.
QxResult LexObject_GetPronunciations(void* object, const char16_t* word, uint32_t typeMask,
                                     PublicTranscription** array, uint32_t* count);
// A null array is nothing to free.
QxResult LexObject_FreePronunciations(void* object, PublicTranscription* array);
// Status 0 when the chain answers the transcription as speech units or user
// words, 2 for malformed notation, 3 for an unknown symbol, 1 for any other
// failure; the result is that of freeing the answers.
QxResult LexObject_CheckWord(void* object, const PublicTranscription* transcription, uint32_t* status);
QxResult LexObject_Lookup(void* object, TranscriptionRecord* request, uint32_t kindMask, void* queue);

}  // extern "C"

namespace lexobject {

// Makes a constructed object a LexObject: its class and interface fields.
void installClass(LexObject* s);

}  // namespace lexobject
