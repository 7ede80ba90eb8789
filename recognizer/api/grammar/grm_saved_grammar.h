#pragma once
// Grammar objects over a saved grammar: the container that SaveBinary
// writes (a binary block of type 48, grm_object.h) read back. Each reader
// takes the block with the number of bytes readable from it and never
// reads past them. BaseBinGrmFactory picks the class for a saved grammar by
// the kind it records; the library derives none. The CE 5 edition reads no
// saved grammar.
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/framework/binblock.h"

#if !QX_EDITION_CE5

namespace grmobject {

// A saved grammar's chunks, read through a block reader over its bytes.
class SavedGrammar {
 public:
  SavedGrammar() = default;
  ~SavedGrammar() {
    if (open_) BinBlockReader_Term(&reader_);
  }
  SavedGrammar(const SavedGrammar&) = delete;
  SavedGrammar& operator=(const SavedGrammar&) = delete;

  // The reader's word for a block it cannot read.
  QxResult open(const void* block, size_t length);
  uint32_t type() { return BinBlockReader_GetType(&reader_); }
  // Chunk 1's kind; false without a whole word there.
  bool kind(uint32_t* kind);
  // Chunk 3: 0 without it (nothing set), 0x85f02280 when it holds no
  // revision word and terminated data version, else 0 with both set.
  QxResult revision(bool* present, uint32_t* revision, const char** dataVersion);
  // Chunk 2, or null and 0 without it.
  void grammar(const void** data, uint32_t* size);

 private:
  bool word(uint32_t id, uint32_t* value, void** payload, uint32_t* size);
  BinBlockReader reader_{};
  bool open_ = false;
};

}  // namespace grmobject

extern "C" {

// GrmObject_Init, then the saved grammar's version chunk, when it has one:
// its revision becomes the revision base and its data version must be the
// object's (0x85f02280). On a failure nothing is held.
QxResult GrmObject_ConBinary(void* object, void* owner, ResourceHandle resource, LngObject* language,
                             const void* parserFactory, const char* dataVersion, const void* block, size_t length);
// GrmObject_ConBinary, then the binary grammar of chunk 2 opened as
// "QXBINARY" by a binary grammar parser of its own, with no lexicon and
// options 0. On a failure nothing is held.
QxResult EngineModeGrammar_ConBinary(void* object, void* owner, ResourceHandle resource, LngObject* language,
                                     const void* parserFactory, const char* dataVersion, const void* block,
                                     size_t length, GrmMessageCallback callback, void* callbackContext);

// Creates the object for a saved grammar of kind 0 or 1 from the block
// with the three caller words.
typedef QxResult (*BaseBinGrmCreate)(void* factory, const void* block, size_t length, uintptr_t word1,
                                     uintptr_t word2, uintptr_t word3, void** object);

typedef struct BaseBinGrmFactorySlots {
  BaseBinGrmCreate CreateKind0;
  BaseBinGrmCreate CreateKind1;
} BaseBinGrmFactorySlots;

typedef struct BaseBinGrmFactoryClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  BaseBinGrmFactorySlots factory;
} BaseBinGrmFactoryClass;

typedef struct BaseBinGrmFactory {
  HeapObject heapObject;
  void* owner;
  ResourceHandle resource;
  LngObject* language;
  const void* parserFactory;
} BaseBinGrmFactory;

extern const BaseBinGrmFactoryClass BaseBinGrmFactory_Class;

QxResult BaseBinGrmFactory_Con(void* object, void* owner, ResourceHandle resource, LngObject* language,
                               const void* parserFactory);
// 0x85f03452 for a block that is not a readable block of type 48;
// 0x85f02001 for a kind other than 0 and 1 (or none); else the kind's
// class operation.
QxResult BaseBinGrmFactory_Create(void* factory, const void* block, size_t length, uintptr_t word1,
                                  uintptr_t word2, uintptr_t word3, void** object);
const ClassDescriptor* BaseBinGrmFactory_GetClass(void);

}  // extern "C"

#endif  // !QX_EDITION_CE5
