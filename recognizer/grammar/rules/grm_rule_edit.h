#pragma once
// Rules after the open: defining, clearing, deleting, extending and
// shrinking rules through the grammar's parser, the queries that list rule
// names, a rule's words and references and a modifiable rule's content, and
// archiving. Every change is refused while a grammar context uses the
// grammar and under GRM_NOT_MODIFIABLE; defining and extending complete the
// pronunciations of the words they bring in.
#include "recognizer/grammar/store/grm_listing.h"
#include "recognizer/grammar/store/grm_store.h"

namespace grm {

inline constexpr QxResult kGrmRuleDefined = 0x8210b407;
inline constexpr QxResult kGrmNotModifiableRule = 0x8210b409;
inline constexpr QxResult kGrmImportRedefined = 0x8210b451;
inline constexpr QxResult kGrmVoidGiven = 0x8210b459;
inline constexpr QxResult kGrmNullGiven = 0x8210b45a;
inline constexpr QxResult kGrmEditingRefused = 0x8210b461;

// Refusals shared by every change: GRM_NOT_MODIFIABLE, then a grammar in a
// context (reported); 0 when the change may go on.
QxResult editable(GrmHandle* g);

}  // namespace grm

extern "C" {

// Flags are rule flags; bit 4 without a buffer makes an import rule.
QxResult GrmDefineRule(GrmHandle* grammar, void* parser, const void* lexicon, const char16_t* name,
                       const void* buffer, uint32_t size, uint32_t flags);
QxResult GrmClearRule(GrmHandle* grammar, const char16_t* name);
// Refuses a rule that another rule's body still carries, or that the
// grammar network carries unless it is the only root rule (0x8210b405);
// frees the rule with its body, and the only root rule's network and entry
// items with it.
QxResult GrmDeleteRule(GrmHandle* grammar, const char16_t* name);
QxResult GrmAddToRule(GrmHandle* grammar, void* parser, const void* lexicon, const char16_t* name,
                      const void* buffer, uint32_t size);
QxResult GrmRemoveFromRule(GrmHandle* grammar, void* parser, const char16_t* name, const void* buffer,
                           uint32_t size);
QxResult GrmGetRuleContent(GrmHandle* grammar, void* parser, const char16_t* name, void* buffer, uint32_t* size,
                           uintptr_t word);

// Name pointers into the buffer, then the names. A rule is listed when it is
// named, defined or an import rule, and the mask is 0 or meets its flags.
QxResult GrmGetRuleNames(GrmHandle* grammar, void* buffer, uint32_t mask, uint32_t* size, uint32_t* count);
// The distinct words of a named rule's body as GrmWordEntry records, then
// their texts.
QxResult GrmGetRuleWords(GrmHandle* grammar, const char16_t* name, void* buffer, uint32_t* size, uint32_t* count);
// The distinct rules a named rule's body refers to: name pointers, then the
// names.
QxResult GrmGetRuleReferences(GrmHandle* grammar, const char16_t* name, void* buffer, uint32_t* size,
                              uint32_t* count);

// The parser's Archive.
QxResult GrmArchive(GrmHandle* grammar, void* parser, void* buffer, uint32_t* size, uint32_t options);

}  // extern "C"
