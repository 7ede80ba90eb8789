#pragma once
// Building and taking apart rule bodies: nodes over words, rule references,
// tags and the null item, links between nodes, the body's start nodes, and
// the grammar's tag, name and entry-item lists that bodies point into.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmBodyNoMemory = qx::result(0x8211e00a);
inline constexpr QxResult kGrmNotARule = 0x8211f451;
inline constexpr QxResult kGrmReferenceRefused = 0x8211f402;
inline constexpr QxResult kGrmNothingRemoved = 0x8211f460;

// A node leaves a body: the reference count of the word or rule it carried
// is lowered.
void releaseItem(GrmItem* item);
// Sets every rule's reference count to the number of nodes over it that the
// rule bodies and the grammar network hold.
void recountRuleReferences(GrmHandle* g);

}  // namespace grm

extern "C" {

QxResult GrmAddWordArc(GrmHandle* grammar, GrmRule* rule, GrmWord* word, uint32_t flags, GrmNode** node);
QxResult GrmAddRuleRefArc(GrmHandle* grammar, GrmRule* rule, GrmRule* referenced, uint32_t flags, GrmNode** node);
QxResult GrmAddTagArc(GrmHandle* grammar, GrmRule* rule, GrmItem* tag, uint32_t flags, GrmNode** node);
QxResult GrmAddItemArc(GrmHandle* grammar, GrmRule* rule, GrmItem* item, uint32_t flags, GrmNode** node);
QxResult GrmAddNullArc(GrmHandle* grammar, GrmRule* rule, uint32_t flags, GrmNode** node);
QxResult GrmRuleAddNode(GrmHandle* grammar, GrmRule* rule, GrmItem* item, uint32_t flags, GrmNode** node);
QxResult GrmNodeLinkArc(GrmHandle* grammar, GrmNode* from, GrmNode* to);
// Links `from` to each of `count` nodes in order, as that many calls of
// GrmNodeLinkArc would, with one growth of its successor array; on
// 0x8211e00a nothing is linked.
QxResult GrmNodeLinkArcs(GrmHandle* grammar, GrmNode* from, GrmNode* const* to, uint32_t count);
// Makes room for `count` more nodes after the body's last one, which the
// next node operations on the rule fill without growing the body again.
// The room is for one building pass: the caller ends it with a count of 0,
// which gives back what was not used. 0x8211e00a when the body cannot grow
// (the body unchanged, no room held).
QxResult GrmRuleReserveNodes(GrmHandle* grammar, GrmRule* rule, uint32_t count);
QxResult GrmRuleRemoveLastNode(GrmHandle* grammar, GrmRule* rule, GrmNode* predecessor);
// The body's initial nodes as node pointers; *size carries the buffer's
// capacity in and the full byte size out.
QxResult GrmRuleGetStartArcs(GrmRule* rule, GrmNode** buffer, uint32_t* size);

QxResult GrmCreateTag(GrmHandle* grammar, const char16_t* name, GrmTag** tag);
QxResult GrmGetEntryItem(GrmHandle* grammar, GrmItem* const* elements, uint32_t count, GrmEntryItem** item);
QxResult GrmRemoveEntryItem(GrmHandle* grammar, GrmItem* const* elements, uint32_t count);
QxResult GrmFindOrCreateName(GrmHandle* grammar, const char16_t* name, GrmNameItem** item);

QxResult GrmRuleRemoveItem(GrmHandle* grammar, GrmRule* rule, const GrmItem* probe, GrmItem** removed);
QxResult GrmRuleClear(GrmHandle* grammar, GrmRule* rule);
// A heap array of the items (the caller frees it).
QxResult GrmRuleCollectItems(GrmHandle* grammar, GrmRule* rule, uint32_t kind, GrmItem*** array, uint32_t* count);
QxResult GrmFindNetworkRule(GrmHandle* grammar, GrmRule** rule);
// Whether the named rule's network (its expansion, else its body) holds the
// path that runs from path[0] through each node's first successor, tried
// from each of the rule's initial nodes: a rule node matches a path node
// over an item of the same kind and name, and a rule reference is looked
// into for a path node of another kind; a final rule node matches only a
// final path node without successors (and a word only one of its value), a
// non-final one only when every successor of it matches the path node's
// first successor. Every given path node must be matched. With `remove`
// the matched nodes of the rule's network are taken out of it and freed.
// 0; 0x8210b402 unknown rule; 0x8211f460 no match; 0x8211e00a.
QxResult GrmRuleMatchPath(GrmHandle* grammar, const char16_t* name, GrmNode* const* path, uint32_t count,
                          uint32_t remove);

}  // extern "C"
