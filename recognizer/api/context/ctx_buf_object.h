#pragma once
// CtxBufObject: the buffer context, a context that owns its compiled
// context image instead of compiling grammars. It is loaded from saved
// context blobs (read-only in place, or as an editable copy; several blobs
// merge into one editable image) or starts from a minimal image of a start
// and an end state, and is then edited entry by entry through CtxBuf
// (interface 8). An entry is one state of the image with its text and
// value; the text and value tables (each optional) hold one element per
// state, so result buffer objects name a recognised state through them.
// The transcription manager (trans_mgr.h) collects the transcriptions of
// the entries being added.
//
// No factory method makes a buffer context: a caller allocates
// sizeof(CtxBufObject) bytes and runs one of the constructors. A
// constructor that fails undoes what it did; the creator frees the storage.
// A recognizer must release the context before it is edited or deleted
// (the edits and Term answer the engine's in-use status then).
#include <cstddef>
#include <cstdint>

#include "recognizer/api/context/ctx_buf_iface.h"
#include "recognizer/api/context/ctx_object.h"
#include "runtime/qx_edition.h"

namespace ctxbuf {

inline constexpr QxResult kNoMemory = qx::result(0x85F0200A);
inline constexpr QxResult kBadRecord = qx::result(0x85F02012);
inline constexpr QxResult kBufferTooSmall = qx::result(0x85F02009);
inline constexpr QxResult kBadType = 0x85F0210A;
inline constexpr QxResult kReadOnly = 0x85F03570;
inline constexpr QxResult kNetworkNotAllowed = 0x85F03572;
inline constexpr QxResult kChunksDisagree = 0x85F03654;
inline constexpr QxResult kNoLexicon = 0x85F0363B;
inline constexpr QxResult kNoTranscription = 0x85F03630;

// An engine context data status as a result word.
inline QxResult engineFailure(uint32_t status) { return 0x85F02000u | (status & 0x1FFFu); }

}  // namespace ctxbuf

extern "C" {

enum : uint32_t {
  kCtxBufTextHoles = 1,  // a text block flag: some of its texts were removed
  kCtxBufEmptyImageBytes = 232,
  kCtxBufNoValue = 0xFFFFFFFFu,
};

// A block of the text pool: NUL-terminated UTF-16 texts one after another.
typedef struct CtxBufTextBlock {
  char16_t* data;
  uint32_t size;       // bytes
  uint32_t freeBytes;  // bytes of removed texts (overwritten with 0xFF)
  uint32_t flags;
  struct CtxBufTextBlock* next;
} CtxBufTextBlock;

#if !QX_EDITION_CE5
typedef struct CtxBufObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  CtxIface ctx;
  CtxClassSlots context;
  CtxBufIface ctxBuf;
} CtxBufObjectClass;
#endif

typedef struct CtxBufObject {
  CtxObject ctx;
  const CtxBufIface* ctxBufIface;
  CtxContextHandle* engineContext;  // owned; over the image
  const char16_t** texts;           // owned; one per entry, into the text pool or a blob; null without
  uint32_t textBytes;               // of all texts with their NULs
  uint32_t* values;                 // one per entry; owned when editable; null without
  uint32_t entryCount;
  uint32_t editable;
  uint32_t textFlag;                // as given to the empty constructor
  void* image;                      // owned when editable, else a blob's
  uint32_t imageSize;               // bytes of the image (its size word)
  CtxBufTextBlock* firstBlock;      // the text pool
  CtxBufTextBlock* lastBlock;
  uint32_t engineDataDependent;     // user-word data was added: blobs carry the data version
} CtxBufObject;

#if QX_EDITION_CE5
}  // extern "C"
#include "recognizer/ce5/api/ctx_buf_class.h"
extern "C" {
#else
extern const CtxBufObjectClass CtxBufObject_Class;
#endif

// Loads the context from `count` context blobs of the given byte sizes.
// A blob naming another data version (chunk 50) 0x85F02280; a saved engine
// network (chunk 0x200) in an editable context or with several blobs
// 0x85F03572; blobs that disagree on carrying names or values 0x85F03654;
// no blob, a blob without an image, tables that do not match the image or
// images that do not merge 0x85F02012; several blobs into a read-only
// context 0x85F02012. A read-only context reads the blob in place: it must
// outlive the context.
QxResult CtxBufObject_Con(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                          LngObject* language, uint32_t editable, const void* const* blobs, const uint32_t* sizes,
                          uint32_t count, const char* dataVersion);
// An editable context over a minimal image of two entries, the start and
// the end state; with texts ".START" and ".STOP", with values 0xFFFFFFFF
// twice. No language object 0x85F02012.
QxResult CtxBufObject_ConEmpty(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                               LngObject* language, const char* dataVersion, uint32_t withTexts,
                               uint32_t withValues);
QxResult CtxBufObject_Term(void* object);
void* CtxBufObject_GetInterface(void* object, uint32_t id);
int CtxBufObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* CtxBufObject_GetClass(void);

QxResult CtxBufObject_GetTexts(void* object, const char16_t* const** texts, uint32_t* count);
QxResult CtxBufObject_GetValues(void* object, const uint32_t** values, uint32_t* count);
QxResult CtxBufObject_AddEntry(void* object, const void* lexicon, const PublicTranscription* transcriptions,
                               uint32_t transcriptionCount, const char16_t* text, uint32_t value,
                               const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                               uint32_t successorCount, uint32_t* index);
QxResult CtxBufObject_InsertItems(void* object, const PublicTranscription* records, uint32_t count, uint32_t entry);
QxResult CtxBufObject_RemoveEntry(void* object, uint32_t index);
QxResult CtxBufObject_AddEntries(void* object, const void* lexicon, const CtxBufEntryList* lists,
                                 uint32_t listCount, const uint32_t* predecessors, uint32_t predecessorCount,
                                 const uint32_t* successors, uint32_t successorCount);
QxResult CtxBufObject_GetImage(void* object, void* image, uint32_t* imageSize, void* texts, uint32_t* textSize,
                               void* values, uint32_t* valueSize, uint32_t byteOrder, uint32_t charWidth,
                               uint32_t platform);
QxResult CtxBufObject_AddEntriesSkipping(void* object, const void* lexicon, CtxBufEntryListEx* lists,
                                         uint32_t listCount, const uint32_t* predecessors,
                                         uint32_t predecessorCount, const uint32_t* successors,
                                         uint32_t successorCount);
QxResult CtxBufObject_Reserved8(void* object);
QxResult CtxBufObject_Reserved9(void* object, const void* lexicon, const CtxBufEntryList* lists, uint32_t listCount,
                                const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                                uint32_t successorCount);

// The context class operations.
CtxContextHandle* CtxBufObject_GetEngineContext(void* object);
uint32_t CtxBufObject_HasDataVersion(void* object);
QxResult CtxBufObject_GetImageSizes(void* object, void* calculator, uint32_t includeNames, uint32_t includeValues,
                                    CtxImageSizes* sizes);
QxResult CtxBufObject_WriteImage(void* object, void* editor, const CtxImageSizes* sizes);
QxResult CtxBufObject_GetImageSizesEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                      void* calculator, uint32_t includeNames, uint32_t includeValues,
                                      CtxImageSizes* sizes);
QxResult CtxBufObject_WriteImageEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                   void* editor, const CtxImageSizes* sizes);

// Splits an entry whose text holds several blank-separated words and whose
// one phoneme-string transcription (public type 1) holds as many
// '_'-separated words into one entry per word, each transcription framed
// as "#...#"; any other entry comes back whole as the one entry. The
// entries, their texts and transcriptions lie in one block on the heap of
// the context object, *entries, given back with heap_Free. Out of memory
// 0x85F0200A.
QxResult CtxBufObject_SplitPhraseEntry(void* object, const CtxBufEntry* entry, CtxBufEntry** entries,
                                       uint32_t* count);

}  // extern "C"

namespace ctxbuf {

inline CtxBufObject* self(void* object) { return static_cast<CtxBufObject*>(object); }

// The text pool. Appends the texts (null taken as empty) as one new block
// and points texts[0..count) at them; out of memory 0x85F0200A, nothing
// changed.
QxResult appendTexts(CtxBufObject* s, const char16_t* const* in, uint32_t count, const char16_t** out);
// Overwrites the entry's text in its block, frees a block that became
// wholly free and closes the gap in the text table.
void removeText(CtxBufObject* s, uint32_t index);
void freeTextPool(CtxBufObject* s);

// The fields after CtxObject cleared and the class set: what both
// constructors start with after CtxObject_Init.
void initFields(CtxBufObject* s);
// Makes a constructed object a CtxBufObject: the class and the interface fields.
void installCtxBufClass(CtxBufObject* s);

// The rule methods of Ctx, which only grammar contexts carry out: no
// effect, no failure (no active rules).
QxResult noActiveRules(void* object, uint32_t** indices, uint32_t* count);
QxResult noRulesToFree(void* object, uint32_t* indices);
QxResult noRuleSwitch(void* object, const void* recNotify);
// The engine context data over the context's image.
QxResult createEngineContext(CtxBufObject* s);

}  // namespace ctxbuf
