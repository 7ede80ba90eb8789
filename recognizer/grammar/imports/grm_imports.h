#pragma once
// Import rules and the left-recursion check. An import rule is used in one
// grammar and defined and exported by another grammar of the same context;
// the exporting rule must carry every attribute the import asks for. After
// a rule has been expanded, its references to itself at its end become
// loops and every other self-reference is refused.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmImportNotFound = 0x8211f45d;
inline constexpr QxResult kGrmImportMismatch = 0x8211e100;
inline constexpr QxResult kGrmLeftRecursive = 0x8211f45f;
inline constexpr QxResult kGrmNoWayToEnd = 0x8211f465;

// Reports that the rule is left recursive: the callback's failure, else
// kGrmLeftRecursive.
QxResult reportLeftRecursion(GrmHandle* g, const GrmRule* rule);

}  // namespace grm

extern "C" {

// The first exported rule of the import rule's name, searching the
// grammars in order, with the index of its grammar.
QxResult GrmFindImportedRule(GrmHandle* const* grammars, uint32_t importing, uint32_t count, const GrmRule* import,
                             GrmRule** exported, uint32_t* exporting);
// Every import rule of every grammar, in grammar and rule order.
QxResult GrmResolveImports(GrmHandle* const* grammars, uint32_t count);
// Works on the rule's expanded network, else on its body.
QxResult GrmCheckLeftRecursion(GrmHandle* grammar, GrmRule* rule);

}  // extern "C"
