#pragma once
// The state of one rule compilation and the expansion steps it is made of.
#include <unordered_set>
#include <utility>
#include <vector>

#include "recognizer/grammar/compile/grm_network.h"

namespace grm {

struct Expansion {
  GrmHandle* grammar;          // the grammar being compiled
  GrmHandle* const* grammars;  // the context's grammars; null in grammar mode
  uint32_t count;
  NodeList* network;            // the grammar network while it is being walked
  std::vector<GrmRule*> stack;  // rules being expanded, to find recursion
  // Rules given a temporary expanded network in context mode, and whether
  // the expansion was complete.
  std::vector<std::pair<GrmHandle*, GrmRule*>> touched;
  std::unordered_set<const GrmRule*> complete;
  bool contextMode() const { return grammars != nullptr; }
};

// Expands the rule (of grammar `g`) into its expanded network. `target` and
// `targetGrammar` receive the rule and grammar that entry items name (the
// exported rule for an import rule); `incomplete` is set when references
// remain that this mode cannot resolve.
QxResult expandRule(Expansion* x, GrmHandle* g, GrmRule* rule, GrmRule** target, GrmHandle** targetGrammar,
                    bool* incomplete);
// Expands every rule reference of a network of grammar `g` in place, then
// removes its null nodes.
QxResult expandNetwork(Expansion* x, GrmHandle* g, NodeList* network);
// The rule's expanded network: its expansion, else its body (the grammar
// network while that is its body).
void expansionOf(const Expansion* x, GrmRule* rule, GrmNode*** nodes, uint32_t* count);

}  // namespace grm
