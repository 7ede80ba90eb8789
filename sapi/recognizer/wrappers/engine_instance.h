#pragma once
// CEngineInstance: one engine of the recognizer library, as one engine
// object of the server holds it: the language data read whole, a heap, the
// engine factory made over them, and the engine log. Everything the
// machine uses of the engine comes from its creation operations, each a
// new open wrapper the caller closes and deletes (on failure nothing is
// handed out and nothing stays behind).
#include <cstddef>
#include <cstdint>
#include <string>

#include "recognizer/api/factory/sapi5_factory.h"
#include "sapi/recognizer/wrappers/engine_context.h"
#include "sapi/recognizer/wrappers/engine_grammar.h"
#include "sapi/recognizer/wrappers/factory_function.h"
#include "sapi/recognizer/wrappers/front_end.h"
#include "sapi/recognizer/wrappers/lexicon.h"
#include "sapi/recognizer/wrappers/recognizer.h"

class CEngineInstance : public virtual CEngineObject {
 public:
  static constexpr uint32_t kLogBytes = 10240;
  static constexpr size_t kGrammarSlots = 10;

  // Reads the language data and makes the factory with `factory` (the
  // result comes with Open); with a log file name, asks the factory for a
  // log, which becomes the engine log when the factory hands one out.
  CEngineInstance(const char16_t* dataFile, const char16_t* logFile, FactoryFunction factory);
  ~CEngineInstance() override;

  // The construction's result: 0x80070002 for a missing data file, E_FAIL
  // for one that cannot be read, E_OUTOFMEMORY without memory or factory.
  HRESULT Open() override;
  // Deletes the factory, closes the heap and gives the language data back.
  HRESULT Close() override;

  virtual uint32_t Reserved() { return 0; }
  // A lexicon with the grapheme-to-phoneme plug-in of the base directory,
  // the cache of the cache file (or a new one of the capacity; none for 0),
  // and the user dictionary of the dictionary file.
  virtual HRESULT CreateLexicon(const char16_t* baseDirectory, const char16_t* cacheFile, uint32_t cacheCapacity,
                                const char16_t* dictionaryFile, CLexicon** lexicon);
  virtual HRESULT CreateLexicon(const char16_t* baseDirectory, const char16_t* cacheFile, uint32_t cacheCapacity,
                                CLexicon** lexicon);
  // An engine grammar over the lexicon, named "SAPI Grammar" and the number
  // of grammars the process made before it (CE 5 edition: no number).
  virtual HRESULT CreateGrammar(CLexicon* lexicon, CEngineGrammar** grammar);
  // A context over the grammars of the list whose state is SPGS_ENABLED.
  virtual HRESULT CreateContext(CEngineGrammar* const* grammars, size_t count, CEngineContext** context);
  virtual HRESULT CreateRecognizer(CRecognizer** recognizer);
  virtual HRESULT CreateFrontEnd(CFrontEnd** frontEnd);
  virtual CRefPtr GetLog() const { return log_; }

  // A user dictionary over the file, which stays loaded while it lives.
  HRESULT LoadDictionary(const char16_t* path, bool readOnly, CDictionary** dictionary);
#if QX_EDITION_CE5
  // A new, empty user dictionary in the factory's language (nothing in the
  // CE 5 server calls it).
  HRESULT CreateDictionary(CDictionary** dictionary);
#endif

  // The factory interface (null when it could not be made).
  const void* Factory() const { return factory_; }
  const Sapi5FactoryIface& Methods() const { return *ooc::interfaceTable<Sapi5FactoryIface>(factory_); }
  void* FactoryObject() const { return factory_ ? ooc::interfaceObject<Sapi5FactoryIface>(factory_) : nullptr; }
  HeapHandle Heap() const { return heap_; }

 private:
  HRESULT MakeLexicon(const char16_t* baseDirectory, const char16_t* cacheFile, uint32_t cacheCapacity,
                      CDictionary* dictionary, CLexicon** lexicon);
  // The cache of the file, or a new one; *cache null when neither.
  HRESULT LoadCache(const char16_t* cacheFile, uint32_t capacity, const void** cache);
  void StartLog(const char16_t* logFile);

  CRefPtr log_;
  HRESULT constructed_ = S_OK;
  DataFileRecord* data_ = nullptr;
  uint32_t dataSize_ = 0;
  std::u16string dataFile_;
  const void* grammarSlots_[kGrammarSlots] = {};
  const void* factory_ = nullptr;
  HeapHandle heap_ = nullptr;
};
