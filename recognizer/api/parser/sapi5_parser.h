#pragma once
// Sapi5Parser: the grammar parser of every grammar the engine objects
// create, as definition parser and as archive parser. It reads no grammar
// text: opening a grammar only names it from a Sapi5GrammarHeader, and each
// rule arrives as a Sapi5GrammarDesc (sapi5_grammar_desc.h) from which the
// parser builds the rule's body in the grammar store: one node per arc
// (words, rule references, the wildcard, tag markers), linked as the arcs'
// successor lists say. Every rule it defines is modifiable. It adds to,
// takes from, lists and archives no rule.
#include "recognizer/api/parser/sapi5_grammar_desc.h"
#include "recognizer/grammar/store/grm_parser.h"
#include "runtime/qx_edition.h"

namespace sapi5 {

#if QX_EDITION_CE5
// The CE 5 edition reports as the grammar compiler.
inline constexpr QxResult kNoMemory = qx::result(0x8210200a);
#else
inline constexpr QxResult kNoMemory = qx::result(0x8800200a);
#endif
// A description the parser cannot read: an arc kind above 5, a
// pronunciation type other than 1 and 2, an index or a successor outside
// its cells, more successors than a node can count (2^24 - 1), a cell
// array or text missing where its count needs it, a rule name that fills
// its cell without a terminator.
inline constexpr QxResult kBadDescription = qx::kCe5 ? 0x82102100 : 0x88002100;
inline constexpr QxResult kNotSupported = qx::result(0x87602001);

}  // namespace sapi5

extern "C" {

typedef struct Sapi5Parser {
  GrmParser base;
} Sapi5Parser;

#if QX_EDITION_CE5
extern GrmParserSubclass Sapi5Parser_Class;
#else
extern const GrmParserClass Sapi5Parser_Class;
#endif

QxResult Sapi5Parser_Con(void* parser, uintptr_t owner);
const ClassDescriptor* Sapi5Parser_GetClass(void);

// The buffer is a Sapi5GrammarHeader (or null): a copy of its name, when it
// has one, becomes the grammar's name.
QxResult Sapi5Parser_Parse(void* parser, GrmHandle* grammar, const void* buffer, uint32_t size,
                           GrmReportFunction report);
// Builds the named rule from the Sapi5GrammarDesc in `buffer`; the size and
// the report function are not used. The first failure ends the call, and
// the nodes made until then stay in the rule.
QxResult Sapi5Parser_DefineRule(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer,
                                uint32_t size, GrmReportFunction report);
// The rule of that name, created when missing; a rule whose body has no
// initial node gets one over "<VOID>" (created or found, and marked
// defined), initial and final.
QxResult Sapi5Parser_GetRule(void* parser, GrmHandle* grammar, const char16_t* name, GrmRule** rule);

// AddToRule, RemoveFromRule, GetRuleContent and Archive: 0x87602001.
QxResult Sapi5Parser_AddToRule(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer,
                               uint32_t size, GrmReportFunction report);
QxResult Sapi5Parser_RemoveFromRule(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer,
                                    uint32_t size, GrmReportFunction report);
QxResult Sapi5Parser_GetRuleContent(void* parser, GrmHandle* grammar, const char16_t* rule, void* buffer,
                                    uint32_t* size, uintptr_t word, GrmReportFunction report);
QxResult Sapi5Parser_Archive(void* parser, GrmHandle* grammar, void* buffer, uint32_t* size, uint32_t options);

}  // extern "C"
