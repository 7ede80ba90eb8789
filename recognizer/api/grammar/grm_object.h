#pragma once
// The grammar objects: the engine API's face of one grammar of the grammar
// store. GrmObject owns the grammar (GrmHandle) and answers the Grm
// interface (id 16), through which the recognizer server defines and edits
// rules, reads words and pronunciations, sets pronunciations, switches
// rules in a recognition context and saves the grammar. Its class adds
// three grammar class operations after the interface tables (the
// definition parser, the archive parser and the grammar kind), abstract in
// GrmObject. EngineModeGrammar, the class the engine factory creates, gets
// both parsers from the factory's ParserFactory on first use and keeps
// them, and opens its grammar empty as "BNF+EMV1.0"; rules then arrive one
// by one.
//
// A grammar object must outlive the grammar contexts built over its
// grammar: while one exists the grammar refuses to close, Term fails with
// 0x8210b405 and the object stays whole.
//
// A constructor that fails undoes everything it did, a grammar the store
// left open included: the creator frees the storage and nothing else (a
// deletion of the failed object is harmless too).
#include <cstdint>

#include "recognizer/api/lng_object.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/grammar/model/grm_model.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_edition.h"

namespace grmobject {

inline constexpr QxResult kNoMemory = qx::result(0x85f0200a);
inline constexpr QxResult kTranscriptionNoMemory = qx::result(0x8760200a);
inline constexpr QxResult kDataVersionMismatch = 0x85f02280;
inline constexpr QxResult kNotSavedGrammar = 0x85f03452;
inline constexpr QxResult kUnknownKind = qx::result(0x85f02001);
inline constexpr QxResult kNotUtf16Text = 0x85f0210b;

}  // namespace grmobject

extern "C" {

enum : uint32_t {
  kGrmSavedBlockType = 48,
  kGrmSavedBlockVersion = 0x10000,
  kGrmSavedBlockAlignment = 4,
  kGrmSavedChunkKind = 1,
  kGrmSavedChunkGrammar = 2,
  kGrmSavedChunkRevision = 3,
};

// Save options, the archive options of the binary grammar written into
// chunk 2 (byte order and string encoding) with the block's character width.
enum GrmSaveOption : uint32_t {
  kGrmSaveHostOrder = 1,
  kGrmSaveSwappedOrder = 2,
  kGrmSaveUtf16 = 4,
  kGrmSaveUtf32 = 8,
  kGrmSaveUtf8 = 16,
  kGrmSaveWidth2 = 32,
  kGrmSaveWidth4 = 64,
};

#if QX_EDITION_CE5
}  // extern "C"
#include "recognizer/ce5/api/grm_iface.h"
extern "C" {
#else
// A word as the Grm interface names it: value and text (GrmGetWords lists
// words in this form).
typedef GrmWordEntry GrmWordKey;

// The Grm interface (id 16); every method takes the object first.
typedef struct GrmIface {
  QxResult (*GetName)(void* object, const char16_t** name);
  uint32_t (*GetKind)(void* object);
  QxResult (*IsSpelling)(void* object, uint32_t* flag);
  // Two-call queries into a shared-heap buffer, given back with their free.
  QxResult (*GetRuleContent)(void* object, const char16_t* rule, void** buffer, uintptr_t word);
  QxResult (*FreeRuleContent)(void* object, void* buffer);
  QxResult (*GetRuleNames)(void* object, uint32_t flagMask, void** buffer, uint32_t* count);
  QxResult (*FreeRuleNames)(void* object, void* buffer);
  QxResult (*GetWords)(void* object, void** buffer, uint32_t* count);
  QxResult (*FreeWords)(void* object, void* buffer);
  QxResult (*DefineRule)(void* object, const void* lexicon, const char16_t* rule, const void* description,
                         uint32_t ruleFlags);
  QxResult (*ClearRule)(void* object, const char16_t* rule);
  QxResult (*AddToRule)(void* object, const void* lexicon, const char16_t* rule, const char16_t* text);
  QxResult (*RemoveFromRule)(void* object, const char16_t* rule, const char16_t* text);
  QxResult (*DeleteWord)(void* object, GrmWordKey word);
  QxResult (*GetWordTranscriptions)(void* object, GrmWordKey word, uint32_t typeMask, PublicTranscription** array,
                                    uint32_t* count);
  QxResult (*FreeWordTranscriptions)(void* object, PublicTranscription* array);
  // Rule switching in a context, given by its CtxGrm interface; the
  // recognizer hears of each change through its RecNotify interface.
  QxResult (*ActivateAllRules)(void* object, const void* ctxGrm, const void* recNotify);
  QxResult (*DeactivateAllRules)(void* object, const void* ctxGrm, const void* recNotify);
  QxResult (*ActivateRules)(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                            const void* recNotify);
  QxResult (*DeactivateRules)(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                              const void* recNotify);
  QxResult (*GetRuleIds)(void* object, const void* ctxGrm, uint32_t stateMask, const char16_t*** ids,
                         uint32_t* count);
  QxResult (*FreeRuleIds)(void* object, const char16_t** ids);
  QxResult (*SaveBinary)(void* object, void** block, uint32_t* size);
  QxResult (*FreeBinary)(void* object, void* block);
  QxResult (*SaveBinaryEx)(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform, void** block,
                           uint32_t* size);
  QxResult (*FreeBinaryEx)(void* object, void* block);
  GrmHandle* (*GetHandle)(void* object);
  const char* (*GetLanguageName)(void* object);
  const char* (*GetDataVersion)(void* object);
  QxResult (*SetWordTranscriptions)(void* object, GrmWordKey word, const PublicTranscription* transcriptions,
                                    uint32_t count);
  uintptr_t offset;
} GrmIface;

// The grammar class operations, after the interface tables.
typedef struct GrmObjectSlots {
  QxResult (*GetDefinitionParser)(void* object, void** parser);
  QxResult (*GetArchiveParser)(void* object, void** parser);
  uint32_t (*GetKind)(void* object);
} GrmObjectSlots;

typedef struct GrmObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  GrmIface grm;
  GrmObjectSlots grammar;
} GrmObjectClass;
#endif  // QX_EDITION_CE5

typedef struct GrmObject {
  AsrObject asr;
  const GrmIface* grmIface;
  const void* parserFactory;  // the engine factory's ParserFactory interface
  LngObject* language;        // not owned; may be null
  GrmHandle* grammar;         // owned; null until opened
  uint32_t revisionBase;      // from a saved grammar's version chunk, else 0
  char* dataVersion;          // own copy on the shared heap, or null
} GrmObject;

typedef struct EngineModeGrammar {
  GrmObject grm;
  void* definitionParser;  // owned; made on first use
  void* archiveParser;     // owned; made on first use
} EngineModeGrammar;

#if QX_EDITION_CE5
}  // extern "C"
#include "recognizer/ce5/api/grm_classes.h"
extern "C" {
#else
extern const GrmObjectClass GrmObject_Class;
extern const GrmObjectClass EngineModeGrammar_Class;
#endif

// AsrObject construction, the fields cleared and a copy of the data version
// (null: none); 0x85f0200a when it cannot be copied.
QxResult GrmObject_Init(void* object, void* owner, ResourceHandle resource, LngObject* language,
                        const void* parserFactory, const char* dataVersion);
// Closes the grammar (refused with 0x8210b405 while a context uses it: the
// object stays whole), then frees the data version copy.
QxResult GrmObject_Term(void* object);
void* GrmObject_GetInterface(void* object, uint32_t id);
int GrmObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* GrmObject_GetClass(void);

// The revision: the revision base plus the grammar's vocabulary revision.
uint32_t GrmObject_GetRevision(void* object);

// The Grm interface's methods.
QxResult GrmObject_GetName(void* object, const char16_t** name);
uint32_t GrmObject_GetKind(void* object);
QxResult GrmObject_IsSpelling(void* object, uint32_t* flag);
QxResult GrmObject_GetRuleContent(void* object, const char16_t* rule, void** buffer, uintptr_t word);
QxResult GrmObject_GetRuleNames(void* object, uint32_t flagMask, void** buffer, uint32_t* count);
QxResult GrmObject_GetWords(void* object, void** buffer, uint32_t* count);
// The frees of the shared-heap blocks handed out (rule content, rule names,
// words, saved grammars); 0.
QxResult GrmObject_FreeBlock(void* object, void* block);
// The byte size handed to the parser is the description's length read as a
// zero-terminated wide string, in bytes (0 for none); the SAPI 5 parser
// does not use it.
QxResult GrmObject_DefineRule(void* object, const void* lexicon, const char16_t* rule, const void* description,
                              uint32_t ruleFlags);
QxResult GrmObject_ClearRule(void* object, const char16_t* rule);
QxResult GrmObject_AddToRule(void* object, const void* lexicon, const char16_t* rule, const char16_t* text);
QxResult GrmObject_RemoveFromRule(void* object, const char16_t* rule, const char16_t* text);
QxResult GrmObject_DeleteWord(void* object, GrmWordKey word);
// The word's distinct pronunciations of the public types in the mask, as an
// array a QxsTranscription owns; none: count 0 and a null array.
QxResult GrmObject_GetWordTranscriptions(void* object, GrmWordKey word, uint32_t typeMask,
                                         PublicTranscription** array, uint32_t* count);
QxResult GrmObject_FreeWordTranscriptions(void* object, PublicTranscription* array);
// Replaces the word's pronunciations with the given ones, in order, and
// completes the word; the first failure ends the call.
QxResult GrmObject_SetWordTranscriptions(void* object, GrmWordKey word, const PublicTranscription* transcriptions,
                                         uint32_t count);
QxResult GrmObject_ActivateAllRules(void* object, const void* ctxGrm, const void* recNotify);
QxResult GrmObject_DeactivateAllRules(void* object, const void* ctxGrm, const void* recNotify);
QxResult GrmObject_ActivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                                 const void* recNotify);
QxResult GrmObject_DeactivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                                   const void* recNotify);
QxResult GrmObject_GetRuleIds(void* object, const void* ctxGrm, uint32_t stateMask, const char16_t*** ids,
                              uint32_t* count);
QxResult GrmObject_FreeRuleIds(void* object, const char16_t** ids);
// The grammar saved as a binary block of type 48 in this machine's byte
// order, or in the given encoding (byte order 0 little-endian, 1
// big-endian; character width 2 or 4; platform code). Nothing is handed out
// on a failure.
QxResult GrmObject_SaveBinary(void* object, void** block, uint32_t* size);
QxResult GrmObject_SaveBinaryEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                void** block, uint32_t* size);
// The archive options of a save in that encoding (0: this machine's order,
// UTF-16, platform code 1).
uint32_t GrmObject_SaveOptions(uint32_t byteOrder, uint32_t charWidth, uint32_t platform);
GrmHandle* GrmObject_GetHandle(void* object);
const char* GrmObject_GetLanguageName(void* object);
// The data version copy while the revision is not 0, else null.
const char* GrmObject_GetDataVersion(void* object);

// EngineModeGrammar: opens the grammar through the definition parser with
// the description header (a Sapi5GrammarHeader for the SAPI 5 parser) and
// its byte size, the lexicon (a Lex interface), the language object's
// language block, the callback and the options; the object's Grm interface
// is the grammar's owner value.
QxResult EngineModeGrammar_Con(void* object, void* owner, ResourceHandle resource, LngObject* language,
                               const void* parserFactory, const char* dataVersion, const void* lexicon,
                               const void* header, uint32_t size, uint32_t options, GrmMessageCallback callback,
                               void* callbackContext);
// Deletes the cached parsers, then GrmObject_Term; the first failure.
QxResult EngineModeGrammar_Term(void* object);
int EngineModeGrammar_IsKindOf(void* object, uint32_t code);
QxResult EngineModeGrammar_GetDefinitionParser(void* object, void** parser);
QxResult EngineModeGrammar_GetArchiveParser(void* object, void** parser);
uint32_t EngineModeGrammar_GetKind(void* object);
const ClassDescriptor* EngineModeGrammar_GetClass(void);

// Whether a text grammar buffer is in the "#BNF+AM" notation: *result 1
// when it is longer than 16 bytes and begins with those seven wide
// characters after its byte-order mark; 0x85f0210b for a mark of UTF-8 or
// UTF-32.
QxResult GrmIsBnfText(const void* buffer, uint32_t size, uint32_t* result);

}  // extern "C"

namespace grmobject {

inline GrmObject* self(void* object) { return static_cast<GrmObject*>(object); }
#if QX_EDITION_CE5
// The class operations follow the Grm methods in the interface table.
inline const GrmObjectSlots& grammarSlots(const void* object) {
  return ooc::classAs<GrmObjectClass>(object)->own.grm.grammar;
}
#else
inline const GrmObjectSlots& grammarSlots(const void* object) {
  return ooc::classAs<GrmObjectClass>(object)->grammar;
}
#endif

// Make a constructed object a GrmObject or an EngineModeGrammar: the class
// and the interface fields.
void installGrmClass(GrmObject* s);
void installEngineModeClass(EngineModeGrammar* s);

}  // namespace grmobject
