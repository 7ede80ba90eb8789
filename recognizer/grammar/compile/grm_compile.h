#pragma once
// Rule expansion: rule references in networks are replaced by copies of the
// referenced rules' expanded networks, so that the networks handed to the
// recognizer hold only words, tags and entry markers.
//
// Grammar mode (no grammar list) builds the grammar's compiled network from
// its root rules once, inlines every reference that can be resolved inside
// the grammar, gives every rule its expanded body and prunes the rules
// nothing can use (a rule that a remaining body refers to stays);
// references to modifiable and import rules stay. Afterwards, failed or
// not, each rule's reference count is the number of reference nodes over it
// in the rule bodies and the compiled network. Context
// mode (a grammar list) copies the compiled network, adds root rules defined
// since, and inlines what grammar mode left, resolving import rules against
// the other grammars of the list; the grammar itself is not changed.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmRuleUndefined = 0x8211f402;
inline constexpr QxResult kGrmNotExpanded = 0x8211e100;
// Option bit 31: no left-recursion check, and modifiable root rules are
// treated like any other root rule.
inline constexpr uint32_t kGrmOptionNoRecursionCheck = 0x80000000u;

// The reserved rule names: a reference to "<VOID>" cuts every path through
// it, a reference to "<NULL>" is passed over.
bool isVoidRule(const GrmRule* rule);
bool isNullRule(const GrmRule* rule);

}  // namespace grm

extern "C" {

// `grammars` null is grammar mode: *nodes receives the grammar's network,
// which the grammar keeps. A list is context mode: *nodes receives a new
// node list that the caller owns (free each node and the array on the
// grammar's heap). The two reserved words and `withEntries` are not read;
// entry nodes are always built.
QxResult GrmCompileRules(GrmHandle* grammar, uint32_t reserved1, uint32_t reserved2, GrmHandle* const* grammars,
                         uint32_t count, GrmNode*** nodes, uint32_t* nodeCount, uint32_t withEntries);

// Bypasses and frees every node that carries a null item; the list is
// compacted in order.
QxResult GrmRemoveNullNodes(GrmHandle* grammar, GrmNode*** nodes, uint32_t* count);

}  // extern "C"
