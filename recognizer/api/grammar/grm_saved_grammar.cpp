// Reading a saved grammar's container, and the grammar objects and the
// factory made over one.
#include "recognizer/api/grammar/grm_saved_grammar.h"

#if !QX_EDITION_CE5

#include <cstring>

#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_object_parts.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/grammar/binary/bnf_parser.h"

namespace grmobject {

// The flag is set only when the reader was constructed, and the destructor ends the reader only
// then. The other methods use the reader, so they may be called only after this has returned 0.
QxResult SavedGrammar::open(const void* block, size_t length) {
  const QxResult r = BinBlockReader_Con(&reader_, block, length);
  open_ = r == 0;
  return r;
}

// Reads the chunk's first 4 bytes in the byte order of the container, which may differ from the
// host's. The payload and size are handed back so that a caller can go on to what follows the
// word.
bool SavedGrammar::word(uint32_t id, uint32_t* value, void** payload, uint32_t* size) {
  if (BinBlockReader_FindChunk(&reader_, id, payload, size) != 0 || *size < 4) return false;
  *value = binblock::load32(static_cast<const unsigned char*>(*payload), BinBlockReader_IsForeignOrder(&reader_));
  return true;
}

bool SavedGrammar::kind(uint32_t* kind) {
  void* payload = nullptr;
  uint32_t size = 0;
  return word(kGrmSavedChunkKind, kind, &payload, &size);
}

QxResult SavedGrammar::revision(bool* present, uint32_t* revision, const char** dataVersion) {
  *present = BinBlockReader_HasChunk(&reader_, kGrmSavedChunkRevision) != 0;
  if (!*present) return 0;
  void* payload = nullptr;
  uint32_t size = 0;
  // The chunk is known to be there, so one too short for its revision is reported as a mismatch
  // and not as a missing version.
  if (!word(kGrmSavedChunkRevision, revision, &payload, &size)) return kDataVersionMismatch;
  const char* text = static_cast<const char*>(payload) + 4;
  // The size is at least 4 once word has succeeded, so the subtraction cannot wrap. The search
  // stays inside the chunk: with 8 bytes, 4 are left, enough for "1.2" and its NUL. With exactly
  // 4, none are left and the chunk is refused.
  if (!std::memchr(text, 0, size - 4)) return kDataVersionMismatch;
  *dataVersion = text;
  return 0;
}

void SavedGrammar::grammar(const void** data, uint32_t* size) {
  void* payload = nullptr;
  *size = 0;
  // A failed search counts as size 0, whatever it left there, so an absent chunk and an empty one
  // both give null data.
  if (BinBlockReader_FindChunk(&reader_, kGrmSavedChunkGrammar, &payload, size) != 0) *size = 0;
  *data = *size ? payload : nullptr;
}

}  // namespace grmobject

namespace {

// A container without chunk 3 is accepted with no comparison, and the revision base stays as
// GrmObject_Init left it.
QxResult readVersion(GrmObject* s, grmobject::SavedGrammar& saved) {
  bool present = false;
  uint32_t revision = 0;
  const char* version = nullptr;
  const QxResult r = saved.revision(&present, &revision, &version);
  if (r != 0 || !present) return r;
  // Storing this before the comparison does no harm, because initBinary undoes the object when the
  // versions differ.
  s->revisionBase = revision;
  // An object without a data version matches no recorded one, not even an empty text.
  if (!s->dataVersion || std::strcmp(s->dataVersion, version) != 0) return grmobject::kDataVersionMismatch;
  return 0;
}

QxResult openBinary(GrmObject* s, grmobject::SavedGrammar& saved, GrmMessageCallback callback,
                    void* callbackContext) {
  const void* data = nullptr;
  uint32_t size = 0;
  // Without chunk 2 this gives null and 0, which are passed on, so the outcome is left to GrmOpen.
  saved.grammar(&data, &size);
  // The parser serves this one opening only and lives on the stack; it is ended right after
  // GrmOpen, whatever that returned.
  BnfParser bnf;
  QxResult r = BnfParser_Con(&bnf, kParserOwnerArchive);
  if (r != 0) return r;
  r = GrmOpen(s->asr.resource, SafeHandle{}, "QXBINARY", &bnf, data, size, nullptr, grmobject::languageBlock(s),
              callback, callbackContext, 0, &s->grmIface, &s->grammar);
  const QxResult term = ooc::slots(&bnf).Term(&bnf);
  // A failure of GrmOpen comes first, then any nonzero word from ending the parser. Otherwise
  // GrmOpen's own word is kept, which may be a nonzero success.
  return grm::failed(r) ? r : (term != 0 ? term : r);
}

// GrmObject_Init over the saved grammar's container, open in `saved`, and
// its version chunk.
QxResult initBinary(void* object, void* owner, ResourceHandle resource, LngObject* language,
                    const void* parserFactory, const char* dataVersion, const void* block, size_t length,
                    grmobject::SavedGrammar& saved) {
  QxResult r = GrmObject_Init(object, owner, resource, language, parserFactory, dataVersion);
  // No undo here: that runs the object's Term, which needs a completed Init. From this point on,
  // every failure has to go through undo.
  if (r != 0) return r;
  r = saved.open(block, length);
  if (r == 0) r = readVersion(grmobject::self(object), saved);
  return r != 0 ? grmobject::undo(object, r) : 0;
}

}  // namespace

extern "C" {

QxResult GrmObject_ConBinary(void* object, void* owner, ResourceHandle resource, LngObject* language,
                             const void* parserFactory, const char* dataVersion, const void* block, size_t length) {
  grmobject::SavedGrammar saved;
  return initBinary(object, owner, resource, language, parserFactory, dataVersion, block, length, saved);
}

QxResult EngineModeGrammar_ConBinary(void* object, void* owner, ResourceHandle resource, LngObject* language,
                                     const void* parserFactory, const char* dataVersion, const void* block,
                                     size_t length, GrmMessageCallback callback, void* callbackContext) {
  // The reader is declared here so that the container is opened once, in initBinary, and is still
  // open when openBinary takes chunk 2 from it.
  grmobject::SavedGrammar saved;
  QxResult r = initBinary(object, owner, resource, language, parserFactory, dataVersion, block, length, saved);
  if (r != 0) return r;
  // The class changes before the grammar is opened, so a failed opening is undone by the Term of
  // the class the object then has.
  grmobject::becomeEngineMode(object);
  r = openBinary(grmobject::self(object), saved, callback, callbackContext);
  // A nonzero success is passed on with the object intact; only a word that grm::failed accepts
  // undoes it.
  return grm::failed(r) ? grmobject::undo(object, r) : r;
}

// Both creating operations are abstract, so a derived class has to fill them before Create can
// make an object.
constexpr BaseBinGrmFactoryClass BaseBinGrmFactory_Class = {
    {sizeof(BaseBinGrmFactory), &HeapObject_Class.desc, "BaseBinGrmFactory"},
    ooc::kHeapObjectSlots,
    {ooc::abstractSlot<QxResult, const void*, size_t, uintptr_t, uintptr_t, uintptr_t, void**>,
     ooc::abstractSlot<QxResult, const void*, size_t, uintptr_t, uintptr_t, uintptr_t, void**>}};

const ClassDescriptor* BaseBinGrmFactory_GetClass(void) { return &BaseBinGrmFactory_Class.desc; }

// The arguments are stored as given, and the class keeps HeapObject's own slots, so nothing added
// here releases them; they stay the caller's.
QxResult BaseBinGrmFactory_Con(void* object, void* owner, ResourceHandle resource, LngObject* language,
                               const void* parserFactory) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  auto* s = static_cast<BaseBinGrmFactory*>(object);
  s->owner = owner;
  s->resource = resource;
  s->language = language;
  s->parserFactory = parserFactory;
  ooc::setClass(object, &BaseBinGrmFactory_Class);
  return 0;
}

QxResult BaseBinGrmFactory_Create(void* factory, const void* block, size_t length, uintptr_t word1,
                                  uintptr_t word2, uintptr_t word3, void** object) {
  uint32_t kind = 0;
  {
    // The inner scope ends the reader before the class operation runs. That operation gets the raw
    // block and does its own reading.
    grmobject::SavedGrammar saved;
    // The order matters: the type is asked only of a reader that opened.
    if (saved.open(block, length) != 0 || saved.type() != kGrmSavedBlockType) return grmobject::kNotSavedGrammar;
    // The kind is unsigned, so one comparison leaves just 0 and 1; a recorded kind of 2 is refused
    // here.
    if (!saved.kind(&kind) || kind > 1) return grmobject::kUnknownKind;
  }
  const BaseBinGrmFactorySlots& slots = ooc::classAs<BaseBinGrmFactoryClass>(factory)->factory;
  // The caller's three words are passed through untouched, and their meaning is left to the
  // derived class.
  return (kind == 0 ? slots.CreateKind0 : slots.CreateKind1)(factory, block, length, word1, word2, word3, object);
}

}  // extern "C"

#endif  // !QX_EDITION_CE5
