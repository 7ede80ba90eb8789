#pragma once
// Sapi5Factory of the CE 5 edition. The server allocates the object on its
// own heap, writes that heap into the object's word 1 and runs the exported
// Sapi5Factory_Con (or BrokeredLogFactory_Con, for a factory whose calls a
// logging library logs) over it; every object the factory makes lives on
// that heap. The object has four interface fields: the broad-to-narrow link
// factory, the result factory (the factory's own; there is no separate
// result-factory object), the parser factory and the creation interface,
// which is the one handed to the server. Tables start with their offset word
// and every method takes the factory object first.
#include <cstddef>
#include <cstdint>

#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/api/result/result_iface.h"
#include "recognizer/grammar/model/grm_model.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_critsec.h"

extern "C" {

// The creation interface, eighteen methods in this edition's order.
typedef struct Sapi5FactoryIface {
  uintptr_t offset;
  // The language code held in the language object (a value, not a result word).
  const char16_t* (*GetLanguageCode)(void* factory);
  // The factory's own ResultFactory interface.
  const void* (*GetResultFactory)(void* factory);
  // A buffered audio source of the language's frame.
  QxResult (*CreateAudioSource)(void* factory, void** source);
  // CreateContext with the factory's own result factory.
  QxResult (*CreateContextWithResults)(void* factory, const void* const* grammars, uint32_t count, uint32_t options,
                                       GrmMessageCallback callback, void* callbackContext, const void** ctx);
  // A grammar context object over the `count` Grm interfaces; its Ctx interface.
  QxResult (*CreateContext)(void* factory, const void* resultFactory, const void* const* grammars, uint32_t count,
                            uint32_t options, GrmMessageCallback callback, void* callbackContext, const void** ctx);
  QxResult (*CreateDictionaryEx)(void* factory, uint32_t format, void* data, const uint32_t* size,
                                 uint32_t openMode, const void** dct);
  QxResult (*CreateDictionary)(void* factory, const char16_t* languageCode, const void** dct);
  // A front end over a new audio source of its own.
  QxResult (*CreateFrontEnd)(void* factory, void** frontEnd);
  // A front end over the caller's audio source, which it then owns.
  QxResult (*CreateFrontEndOnSource)(void* factory, void* source, void** frontEnd);
  // A BrokeredG2P object for the language; its G2P interface.
  QxResult (*CreateG2P)(void* factory, const char16_t* directory, const void** g2p);
  // An empty lexicon cache: the LexCache object itself (it has no
  // interface). *cache receives the object as soon as it is allocated, also
  // when its construction then fails; the caller deletes it either way.
  QxResult (*CreateLexCache)(void* factory, uint32_t capacity, void** cache);
  // As CreateLexCache, built from a bare cache image (its first word its
  // total size).
  QxResult (*LoadLexCache)(void* factory, const void* image, uint32_t capacity, void** cache);
  // An engine-mode grammar object; its Grm interface. The message callback
  // and its context are not used: the grammar gets no callback.
  QxResult (*CreateGrammar)(void* factory, const void* lexicon, const void* description, GrmMessageCallback callback,
                            void* callbackContext, const void** grm);
  // A new lexicon object; its Lex interface.
  QxResult (*GetLexicon)(void* factory, const void** lex);
  // A plain factory answers its first argument (the placeholder); the
  // logging library's class supplies the method of a logging factory.
  QxResult (*StartLog)(void* factory, const char16_t* fileName, uint32_t reserved, uint32_t size, void** log);
  // A recognizer object; its Rec interface.
  QxResult (*CreateRecognizer)(void* factory, const void** rec);
  QxResult (*GetFrameDuration)(void* factory, uint32_t* milliseconds);
  QxResult (*GetSampleRate)(void* factory, uint32_t* hertz);
} Sapi5FactoryIface;

typedef struct Sapi5FactoryPart {
  uintptr_t reserved[kOocReservedWords];
  LexB2NCreateIface b2n;
  ResultFactoryIface results;
  ParserFactoryIface parsers;
  Sapi5FactoryIface create;
} Sapi5FactoryPart;

// The descriptor layout the logging library installs too.
typedef struct Sapi5FactoryClass {
  ClassDescriptor object;
  Sapi5FactoryPart factory;
} Sapi5FactoryClass;

typedef struct Sapi5Factory {
  HeapObject heapObject;
  const LexB2NCreateIface* b2nIface;
  const ResultFactoryIface* resultsIface;
  const ParserFactoryIface* parserIface;
  const Sapi5FactoryIface* createIface;
  ResourceHandle resource;  // opened by the constructor, handed to every object made
  CritsecClass lockClass;
  LngObject* language;      // owned
  void* member;             // owned, deleted first; the logging factory's library object
} Sapi5Factory;

// What the server allocates for the factory.
enum : size_t { kSapi5FactorySize = sizeof(Sapi5Factory) };

extern Sapi5FactoryClass Sapi5Factory_Class;

// Exported. Builds the factory in the caller's object (its heap word set)
// over `size` bytes of language data. Out of memory 0x85F0200B; a block the
// language object refuses gives its word. What was made before a failure
// is released; the caller frees the object's memory.
QxResult Sapi5Factory_Con(void* object, const void* languageData, uint32_t size);
QxResult Sapi5Factory_Term(void* object);
const ClassDescriptor* Sapi5Factory_GetClass(void);

// Exported. A factory whose calls the logging library "qolmpaxellog" logs:
// the library's LogSapi5Factory_Con installs its class over the object and
// forwards to an inner plain factory. A library that cannot be loaded, or
// a symbol it lacks, gives 0x81502015 before any inner factory exists.
QxResult BrokeredLogFactory_Con(void* object, const void* languageData, uint32_t size);
QxResult BrokeredLogFactory_Term(void* object);
const ClassDescriptor* BrokeredLogFactory_GetClass(void);

const void* Sapi5Factory_GetResultFactory(void* factory);
QxResult Sapi5Factory_CreateFrontEnd(void* factory, void** frontEnd);
QxResult Sapi5Factory_CreateRecognizer(void* factory, const void** rec);
QxResult Sapi5Factory_CreateDictionary(void* factory, const char16_t* languageCode, const void** dct);
QxResult Sapi5Factory_CreateDictionaryEx(void* factory, uint32_t format, void* data, const uint32_t* size,
                                         uint32_t openMode, const void** dct);
QxResult Sapi5Factory_GetLexicon(void* factory, const void** lex);
QxResult Sapi5Factory_CreateG2P(void* factory, const char16_t* directory, const void** g2p);
QxResult Sapi5Factory_CreateLexCache(void* factory, uint32_t capacity, void** cache);
QxResult Sapi5Factory_LoadLexCache(void* factory, const void* image, uint32_t capacity, void** cache);
QxResult Sapi5Factory_CreateContextWithResults(void* factory, const void* const* grammars, uint32_t count,
                                               uint32_t options, GrmMessageCallback callback, void* callbackContext,
                                               const void** ctx);
QxResult Sapi5Factory_CreateGrammar(void* factory, const void* lexicon, const void* description,
                                    GrmMessageCallback callback, void* callbackContext, const void** grm);
QxResult Sapi5Factory_CreateContext(void* factory, const void* resultFactory, const void* const* grammars,
                                    uint32_t count, uint32_t options, GrmMessageCallback callback,
                                    void* callbackContext, const void** ctx);
QxResult Sapi5Factory_CreateAudioSource(void* factory, void** source);
QxResult Sapi5Factory_CreateFrontEndOnSource(void* factory, void* source, void** frontEnd);
QxResult Sapi5Factory_GetSampleRate(void* factory, uint32_t* hertz);
QxResult Sapi5Factory_GetFrameDuration(void* factory, uint32_t* milliseconds);
const char16_t* Sapi5Factory_GetLanguageCode(void* factory);
// A new lexicon object (the object itself), which GetLexicon hands out by
// its Lex interface.
QxResult Sapi5Factory_CreateLexiconObject(void* factory, void** lexObject);
QxResult Sapi5Factory_CreateLexB2N(void* factory, void** link, HeapHandle heap, void* next);
// The ResultFactory's CreateResult: a new ResGrmObject. *result receives the
// object as soon as it is allocated (null when it is not), also when its
// construction then fails.
QxResult Sapi5Factory_CreateResult(void* factory, const void* recognizer, void* context, uint32_t maxNBest,
                                   uint32_t time, void** result);

}  // extern "C"
