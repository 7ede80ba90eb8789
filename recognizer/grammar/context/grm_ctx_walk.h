#pragma once
// What activation, the context queries and the path search read of a
// context's nodes: entry nodes and their rules, word states and their
// indices.
#include "recognizer/grammar/context/grm_ctx_rules.h"

namespace grm {

inline bool inContext(const GrmCtxHandle* c, const GrmHandle* g) {
  for (uint32_t i = 0; g && i < c->grammarCount; ++i)
    if (c->grammars[i] == g) return true;
  return false;
}

inline bool isWordNode(const GrmNode* n) { return n->item->kind == kGrmItemWord; }
inline bool isDisabled(const GrmNode* n) { return (nodeFlags(n) & kGrmNodeDisabled) != 0; }

// The entry item a node carries, or null.
inline const GrmEntryItem* entryOf(const GrmNode* n) {
  if (n->item->kind != kGrmItemEntry) return nullptr;
  const auto* entry = reinterpret_cast<const GrmEntryItem*>(n->item);
  return entry->elementCount != 0 ? entry : nullptr;
}

// The rule an entry node enters, or null.
inline const GrmRule* entryRule(const GrmNode* n) {
  const GrmEntryItem* entry = entryOf(n);
  if (!entry || entry->elements[0]->kind != kGrmItemRule) return nullptr;
  return reinterpret_cast<const GrmRule*>(entry->elements[0]);
}

// The state index of a word node: the image writer leaves each word node's
// place in the sorted node list in its scratch word.
inline uint32_t stateIndex(const GrmNode* n) { return uint32_t(n->scratch); }

}  // namespace grm
