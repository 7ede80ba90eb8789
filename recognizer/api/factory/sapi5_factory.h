#pragma once
// Sapi5Factory: the one object through which the recognizer server creates
// every engine object. The server allocates kSapi5FactorySize bytes with
// HeapObject__Alloc, runs the exported Sapi5Factory_Con over them with the
// language data block it read and from then on reaches the engine through
// the factory's creation interface (Sapi5FactoryIface, at the object's
// `createIface` field) and the interfaces its methods hand out; it deletes
// the factory with HeapObject__Delete after every object it made through
// it. The factory owns the language object, which reads the language data
// in place (the block must stay valid and unchanged until the factory is
// deleted), and the result factory that contexts made by method 8 use.
// Everything else it creates belongs to the caller.
//
// Every creating method allocates the new object from the shared heap and
// constructs it with the factory as owner and the factory's resource
// handle; on any failure nothing is stored in the out argument and nothing
// the method made stays behind (a caller's audio source stays the
// caller's).
#include <cstddef>
#include <cstdint>

#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/api/result/result_iface.h"
#include "recognizer/grammar/model/grm_model.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_edition.h"

extern "C" {

// The creation interface, 18 methods; each takes the factory (the
// interface pointer less the offset word) first.
typedef struct Sapi5FactoryIface {
  // A front end over a new audio source of its own (method 12, then 13).
  QxResult (*CreateFrontEnd)(void* factory, void** frontEnd);
  // A recognizer object; its Rec interface.
  QxResult (*CreateRecognizer)(void* factory, const void** rec);
  // A new empty user dictionary (text format, writable); its Dct interface.
  QxResult (*CreateDictionary)(void* factory, const char16_t* languageCode, const void** dct);
  // A dictionary in the language's code over the data (format 0 binary,
  // other text; open mode 1 read-only); its Dct interface. *dct is cleared first.
  QxResult (*CreateDictionaryEx)(void* factory, uint32_t format, void* data, const uint32_t* size,
                                 uint32_t openMode, const void** dct);
  // A new lexicon object (method 16); its Lex interface.
  QxResult (*GetLexicon)(void* factory, const void** lex);
  // A grapheme-to-phoneme object for the language, its plug-in loaded from
  // the directory (null: the loader's own search); its G2P interface.
  QxResult (*CreateG2P)(void* factory, const char16_t* directory, const void** g2p);
  // An empty lexicon cache; its cache interface.
  QxResult (*CreateLexCache)(void* factory, uint32_t capacity, const void** cache);
  // A lexicon cache from `size` bytes of a saved image (capacity 0: the
  // saved one); its cache interface.
  QxResult (*LoadLexCache)(void* factory, const void* image, uint32_t size, uint32_t capacity,
                           const void** cache);
  // Method 11 with the factory's own result factory.
  QxResult (*CreateContextWithResults)(void* factory, const void* const* grammars, uint32_t count, uint32_t options,
                                       GrmMessageCallback callback, void* callbackContext, const void** ctx);
  // An engine-mode grammar object; its Grm interface. The caller value is
  // the grammar's lexicon (a Lex interface) and the description a
  // Sapi5GrammarHeader.
  QxResult (*CreateGrammar)(void* factory, const void* lexicon, const void* description, GrmMessageCallback callback,
                            void* callbackContext, const void** grm);
  // Nothing in this edition; no failure.
  QxResult (*StartLog)(void* factory, const char16_t* fileName, uint32_t reserved, uint32_t size, void** log);
  // A grammar context object over the `count` Grm interfaces; its Ctx interface.
  QxResult (*CreateContext)(void* factory, const void* resultFactory, const void* const* grammars, uint32_t count,
                            uint32_t options, GrmMessageCallback callback, void* callbackContext, const void** ctx);
  // A buffered audio source of the language's frame.
  QxResult (*CreateAudioSource)(void* factory, void** source);
  // A front end over the caller's audio source, which it then owns.
  QxResult (*CreateFrontEndOnSource)(void* factory, void* source, void** frontEnd);
  QxResult (*GetSampleRate)(void* factory, uint32_t* hertz);
  QxResult (*GetFrameDuration)(void* factory, uint32_t* milliseconds);
  // A new lexicon object (the object itself).
  QxResult (*CreateLexiconObject)(void* factory, void** lexObject);
  // The language code (a value, not a result word).
  const char16_t* (*GetLanguageCode)(void* factory);
  uintptr_t offset;
} Sapi5FactoryIface;

// The spare one-method interface, which does nothing.
typedef struct SpareFactoryIface {
  QxResult (*Spare)(void* factory);
  uintptr_t offset;
} SpareFactoryIface;

typedef struct Sapi5FactoryClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  LexB2NCreateIface b2n;  // the LexB2NFactory interface the lexicon object is given
  SpareFactoryIface spare;
  ParserFactoryIface parsers;
  Sapi5FactoryIface create;
} Sapi5FactoryClass;

typedef struct Sapi5ResGrmFactory Sapi5ResGrmFactory;

typedef struct Sapi5Factory {
  HeapObject heapObject;
  const LexB2NCreateIface* b2nIface;
  const SpareFactoryIface* spareIface;
  const ParserFactoryIface* parserIface;
  const Sapi5FactoryIface* createIface;
  ResourceHandle resource;        // opened by the constructor, handed to every object made
  LngObject* language;            // owned
  ResourceRecord* record;         // behind the resource handle
  Sapi5ResGrmFactory* results;    // owned
} Sapi5Factory;

typedef struct Sapi5ResGrmFactoryClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ResultFactoryIface results;
} Sapi5ResGrmFactoryClass;

struct Sapi5ResGrmFactory {
  HeapObject heapObject;
  const ResultFactoryIface* resultsIface;
  Sapi5Factory* factory;  // not owned
};

// What the server allocates for the factory.
enum : size_t { kSapi5FactorySize = sizeof(Sapi5Factory) };

extern const Sapi5FactoryClass Sapi5Factory_Class;
extern const Sapi5ResGrmFactoryClass Sapi5ResGrmFactory_Class;

// Exported. Builds the factory over `size` bytes of language data (a block
// of type 16). A block the language object refuses gives its word
// (0x85F03600 for one that is not type 16); out of memory 0x8760200A. A
// failed construction keeps nothing open: the caller frees the storage.
QxResult Sapi5Factory_Con(void* object, const void* languageData, uint32_t size);
QxResult Sapi5Factory_Term(void* object);
const ClassDescriptor* Sapi5Factory_GetClass(void);

QxResult Sapi5Factory_CreateFrontEnd(void* factory, void** frontEnd);
QxResult Sapi5Factory_CreateRecognizer(void* factory, const void** rec);
QxResult Sapi5Factory_CreateDictionary(void* factory, const char16_t* languageCode, const void** dct);
QxResult Sapi5Factory_CreateDictionaryEx(void* factory, uint32_t format, void* data, const uint32_t* size,
                                         uint32_t openMode, const void** dct);
QxResult Sapi5Factory_GetLexicon(void* factory, const void** lex);
QxResult Sapi5Factory_CreateG2P(void* factory, const char16_t* directory, const void** g2p);
QxResult Sapi5Factory_CreateLexCache(void* factory, uint32_t capacity, const void** cache);
QxResult Sapi5Factory_LoadLexCache(void* factory, const void* image, uint32_t size, uint32_t capacity,
                                   const void** cache);
QxResult Sapi5Factory_CreateContextWithResults(void* factory, const void* const* grammars, uint32_t count,
                                               uint32_t options, GrmMessageCallback callback, void* callbackContext,
                                               const void** ctx);
QxResult Sapi5Factory_CreateGrammar(void* factory, const void* lexicon, const void* description,
                                    GrmMessageCallback callback, void* callbackContext, const void** grm);
QxResult Sapi5Factory_StartLog(void* factory, const char16_t* fileName, uint32_t reserved, uint32_t size, void** log);
QxResult Sapi5Factory_CreateContext(void* factory, const void* resultFactory, const void* const* grammars,
                                    uint32_t count, uint32_t options, GrmMessageCallback callback,
                                    void* callbackContext, const void** ctx);
QxResult Sapi5Factory_CreateAudioSource(void* factory, void** source);
QxResult Sapi5Factory_CreateFrontEndOnSource(void* factory, void* source, void** frontEnd);
QxResult Sapi5Factory_GetSampleRate(void* factory, uint32_t* hertz);
QxResult Sapi5Factory_GetFrameDuration(void* factory, uint32_t* milliseconds);
QxResult Sapi5Factory_CreateLexiconObject(void* factory, void** lexObject);
const char16_t* Sapi5Factory_GetLanguageCode(void* factory);
QxResult Sapi5Factory_CreateLexB2N(void* factory, void** link, HeapHandle heap, void* next);

QxResult Sapi5ResGrmFactory_Con(void* object, Sapi5Factory* factory);
QxResult Sapi5ResGrmFactory_CreateResult(void* factory, const void* recognizer, void* context, uint32_t maxNBest,
                                         uint32_t time, void** result);
const ClassDescriptor* Sapi5ResGrmFactory_GetClass(void);

}  // extern "C"
