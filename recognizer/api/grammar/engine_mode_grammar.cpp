// EngineModeGrammar: the grammar object the engine factory creates, with
// its two parsers made by the factory's ParserFactory on first use.
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_object_parts.h"

namespace {

// Extends GrmObject with two parsers that are made on demand, kept in the object and deleted by
// Term. Construction goes from GrmObject_Init to becomeEngineMode, then fetches the definition
// parser and opens the grammar with it. Both getters run through cachedParser, so they return the
// same parser until Term drops it. Callers only borrow these parsers and must not delete them.
EngineModeGrammar* engine(void* object) { return static_cast<EngineModeGrammar*>(object); }

QxResult cachedParser(EngineModeGrammar* s, void** field, uintptr_t owner, void** parser) {
  if (!*field) {
    const void* factory = s->grm.parserFactory;
    const QxResult r = ooc::interfaceTable<ParserFactoryIface>(factory)->CreateParser(
        ooc::interfaceObject<ParserFactoryIface>(factory), 0, owner, field);
    // CreateParser writes straight into the cache field. Resetting it on a failure makes the next
    // call try again and keeps Term from deleting a leftover value.
    if (r != 0) {
      *field = nullptr;
      return r;
    }
  }
  *parser = *field;
  return 0;
}

// Takes the field by reference so that it can clear it. A failed deletion keeps the pointer for
// another attempt, and a null field counts as success, so Term can be repeated.
QxResult drop(void*& parser) {
  if (!parser) return 0;
  const QxResult r = HeapObject__Delete(parser);
  if (r == 0) parser = nullptr;
  return r;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
constexpr GrmObjectClass EngineModeGrammar_Class = {
    {sizeof(EngineModeGrammar), &GrmObject_Class.desc, "EngineModeGrammar"},
    ooc::heapSlotsWithTerm(EngineModeGrammar_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GrmObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData,
     EngineModeGrammar_IsKindOf, offsetof(AsrObject, baseIface)},
    grmobject::kGrmMethods,
    {EngineModeGrammar_GetDefinitionParser, EngineModeGrammar_GetArchiveParser, EngineModeGrammar_GetKind}};

const ClassDescriptor* EngineModeGrammar_GetClass(void) { return &EngineModeGrammar_Class.desc; }
#endif

QxResult EngineModeGrammar_Con(void* object, void* owner, ResourceHandle resource, LngObject* language,
                               const void* parserFactory, const char* dataVersion, const void* lexicon,
                               const void* header, uint32_t size, uint32_t options, GrmMessageCallback callback,
                               void* callbackContext) {
  QxResult r = GrmObject_Init(object, owner, resource, language, parserFactory, dataVersion);
  if (r != 0) return r;  // nothing is held yet
  // Must precede the parser request: GrmObject_Init clears only the GrmObject part, so the parser
  // fields would otherwise hold stray values that cachedParser takes for existing parsers.
  grmobject::becomeEngineMode(object);
  void* parser = nullptr;
  r = EngineModeGrammar_GetDefinitionParser(object, &parser);
  GrmObject* s = grmobject::self(object);
  if (r == 0)
    r = GrmOpen(resource, SafeHandle{}, "BNF+EMV1.0", parser, header, size, lexicon, grmobject::languageBlock(s),
                callback, callbackContext, options, &s->grmIface, &s->grammar);
  // Only what grm::failed counts as a failure undoes the object; another non-zero result is passed
  // on with the grammar kept.
  return grm::failed(r) ? grmobject::undo(object, r) : r;
}

QxResult EngineModeGrammar_Term(void* object) {
  EngineModeGrammar* s = engine(object);
  // Every step runs even if an earlier one failed, and the first failure is returned. If the base
  // then refuses because a context uses the grammar, the parsers are already gone, but their null
  // fields let the getters make new ones.
  QxResult r = drop(s->definitionParser);
  const QxResult archive = drop(s->archiveParser);
  if (r == 0) r = archive;
  const QxResult base = GrmObject_Term(object);
  return r != 0 ? r : base;
}

int EngineModeGrammar_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeEngineModeGrammar, GrmObject_IsKindOf>(object, code);
}

QxResult EngineModeGrammar_GetDefinitionParser(void* object, void** parser) {
  EngineModeGrammar* s = engine(object);
  return cachedParser(s, &s->definitionParser, kParserOwnerDefinition, parser);
}

QxResult EngineModeGrammar_GetArchiveParser(void* object, void** parser) {
  EngineModeGrammar* s = engine(object);
  return cachedParser(s, &s->archiveParser, kParserOwnerArchive, parser);
}

uint32_t EngineModeGrammar_GetKind(void*) { return 0; }

}  // extern "C"

namespace grmobject {

void becomeEngineMode(void* object) {
  EngineModeGrammar* s = engine(object);
  s->definitionParser = nullptr;
  s->archiveParser = nullptr;
  installEngineModeClass(s);
}

#if !QX_EDITION_CE5
void installEngineModeClass(EngineModeGrammar* s) {
  // GrmObject_Init has already installed GrmObject's tables, so all three pointers are replaced.
  // Changing only the class would leave callers of the base interface with GrmObject's IsKindOf.
  s->grm.asr.baseIface = &EngineModeGrammar_Class.base;
  s->grm.grmIface = &EngineModeGrammar_Class.grm;
  ooc::setClass(s, &EngineModeGrammar_Class);
}
#endif

}  // namespace grmobject
