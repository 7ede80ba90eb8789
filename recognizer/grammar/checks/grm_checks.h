#pragma once
// Two checks of rule expansion, reported through the grammar's message
// callback as well as through their result words: resolving an import rule
// against the rules that the grammars of a context export, and the
// left-recursion check, which turns a rule's references to itself at its
// end into loops and refuses every other reference to itself.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmImportNotFound = 0x8211f45d;
inline constexpr QxResult kGrmImportAttribute = 0x8211e100;
inline constexpr QxResult kGrmLeftRecursive = 0x8211f45f;
inline constexpr QxResult kGrmNoWayToFinish = 0x8211f465;
inline constexpr QxResult kGrmCheckNoMemory = qx::result(0x8211e00a);

}  // namespace grm

extern "C" {

// The first rule with the export flag and the import rule's name, searching
// the grammars in order (the importing one included) and each one's rules in
// order; it must carry every attribute the import asks for.
QxResult GrmFindImportedRule(GrmHandle* const* grammars, uint32_t importing, uint32_t count, const GrmRule* import,
                             GrmRule** exported, uint32_t* exportingGrammar);
// Finds every import rule of every grammar, in grammar and rule order; the
// first failure ends it.
QxResult GrmResolveImports(GrmHandle* const* grammars, uint32_t count);
// Works on the rule's expanded network, or on its body when it has none.
QxResult GrmCheckLeftRecursion(GrmHandle* grammar, GrmRule* rule);

}  // extern "C"
