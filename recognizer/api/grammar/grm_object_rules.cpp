// GrmObject: rules and words through the grammar store, with the
// definition parser where the store needs one.
#include "recognizer/api/grammar/grm_object_parts.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"

using grmobject::self;

namespace {

// The size is in bytes while wideLength counts units: a text of 5 units gives 10. The text carries
// no length of its own, so it must be terminated.
uint32_t wideBytes(const void* text) {
  return uint32_t(grm::wideLength(static_cast<const char16_t*>(text)) * sizeof(char16_t));
}

// The parser comes through the object's class slots, so a class with its own GetDefinitionParser
// supplies its own parser to the methods below.
QxResult definitionParser(void* object, void** parser) {
  return grmobject::grammarSlots(object).GetDefinitionParser(object, parser);
}

}  // namespace

extern "C" {

// The buffer is cleared here as well as in intoSharedBlock, because a missing parser returns
// before that helper is reached.
QxResult GrmObject_GetRuleContent(void* object, const char16_t* rule, void** buffer, uintptr_t word) {
  *buffer = nullptr;
  void* parser = nullptr;
  const QxResult r = definitionParser(object, &parser);
  // Any nonzero word ends the call, not just one that grm::failed counts as a failure, since the
  // parser is used right after.
  if (r != 0) return r;
  GrmHandle* g = self(object)->grammar;
  // The lambda runs twice, first with a null block for the size and then to fill the block, so
  // both runs must see the same parser, rule and word.
  return grmobject::intoSharedBlock(
      ooc::heapOf(object), [&](void* block, uint32_t* size) { return GrmGetRuleContent(g, parser, rule, block, size, word); }, buffer);
}

// No parser is needed to list names. The count pointer goes to both runs of the query, so after a
// failure it can hold a number although the buffer is null.
QxResult GrmObject_GetRuleNames(void* object, uint32_t flagMask, void** buffer, uint32_t* count) {
  GrmHandle* g = self(object)->grammar;
  return grmobject::intoSharedBlock(
      ooc::heapOf(object), [&](void* block, uint32_t* size) { return GrmGetRuleNames(g, block, flagMask, size, count); }, buffer);
}

QxResult GrmObject_GetWords(void* object, void** buffer, uint32_t* count) {
  GrmHandle* g = self(object)->grammar;
  return grmobject::intoSharedBlock(
      ooc::heapOf(object), [&](void* block, uint32_t* size) { return GrmGetWords(g, block, size, count); }, buffer);
}

// The description is untyped here but is measured as terminated char16_t text, so other data would
// get a wrong length.
QxResult GrmObject_DefineRule(void* object, const void* lexicon, const char16_t* rule, const void* description,
                              uint32_t ruleFlags) {
  void* parser = nullptr;
  const QxResult r = definitionParser(object, &parser);
  if (r != 0) return r;
  return GrmDefineRule(self(object)->grammar, parser, lexicon, rule, description, wideBytes(description), ruleFlags);
}

// There is no text to parse, so this works without a definition parser, unlike the edits that take
// one.
QxResult GrmObject_ClearRule(void* object, const char16_t* rule) { return GrmClearRule(self(object)->grammar, rule); }

QxResult GrmObject_AddToRule(void* object, const void* lexicon, const char16_t* rule, const char16_t* text) {
  void* parser = nullptr;
  const QxResult r = definitionParser(object, &parser);
  if (r != 0) return r;
  return GrmAddToRule(self(object)->grammar, parser, lexicon, rule, text, wideBytes(text));
}

// Removal needs the parser to read the text but, unlike AddToRule, takes no lexicon.
QxResult GrmObject_RemoveFromRule(void* object, const char16_t* rule, const char16_t* text) {
  void* parser = nullptr;
  const QxResult r = definitionParser(object, &parser);
  if (r != 0) return r;
  return GrmRemoveFromRule(self(object)->grammar, parser, rule, text, wideBytes(text));
}

QxResult GrmObject_DeleteWord(void* object, GrmWordKey word) {
  return GrmDeleteWord(self(object)->grammar, word.text, word.value);
}

}  // extern "C"
