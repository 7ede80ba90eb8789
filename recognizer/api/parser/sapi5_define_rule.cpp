// Sapi5Parser's DefineRule: a rule body from a SAPI rule description, one
// node per arc, then the arcs' successor links.
#include <cstring>

#include "recognizer/api/parser/sapi5_parser.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_heap.h"

namespace {

using sapi5::kBadDescription;
using sapi5::kNoMemory;

// The wildcard's word and its one pronunciation: "#...#" as a phoneme
// string list (the string's terminator, then the list's).
constexpr char16_t kWildcardText[] = u"...";
constexpr char kWildcardPhonemes[] = "#...#\0";
constexpr uint32_t kWildcardPhonemeBytes = sizeof kWildcardPhonemes;  // 7
static_assert(kWildcardPhonemeBytes == 7);

// A node keeps its successor count in 24 bits.
constexpr uint32_t kMostSuccessors = 0xFFFFFFu;

uint32_t nodeFlagsOf(uint32_t arcFlags) {
  return (arcFlags & kSapi5ArcBegins ? uint32_t(kGrmNodeInitial) : 0u) |
         (arcFlags & kSapi5ArcEnds ? uint32_t(kGrmNodeFinal) : 0u) |
         (arcFlags & kSapi5ArcWildcardFlag ? uint32_t(kGrmNodeGarbage) : 0u);
}

// The name a rule-name cell holds, or null when it has no terminator.
const char16_t* cellName(const Sapi5RuleNameCell& cell) {
  for (char16_t unit : cell.name)
    if (unit == 0) return cell.name;
  return nullptr;
}

// A tag's name: the letter, then the value in lowercase hexadecimal without
// leading zeros.
void tagName(char16_t letter, uint32_t value, char16_t (&name)[10]) {
  char16_t digits[8];
  int n = 0;
  do {
    digits[n++] = u"0123456789abcdef"[value & 15u];
    value >>= 4;
  } while (value);
  int at = 0;
  name[at++] = letter;
  while (n) name[at++] = digits[--n];
  name[at] = 0;
}

class RuleBuilder {
 public:
  RuleBuilder(void* parser, GrmHandle* g, GrmRule* rule, const Sapi5GrammarDesc& d)
      : parser_(parser), g_(g), rule_(rule), d_(d) {}
  ~RuleBuilder() { heap_Free(grm::heapOf(g_), nodes_); }

  QxResult build() {
    if (d_.arcCount && !d_.arcs) return kBadDescription;
    nodes_ = static_cast<GrmNode**>(heap_Calloc(grm::heapOf(g_), d_.arcCount ? d_.arcCount : 1, sizeof(GrmNode*)));
    if (!nodes_) return kNoMemory;
#if QX_EDITION_CE5
    // The body grows node by node, and the rule keeps no parser count.
    reserveWords();
    QxResult r = addNodes();
    if (r == 0) r = link();
#else
    if (GrmRuleReserveNodes(g_, rule_, d_.arcCount) != 0) return kNoMemory;
    rule_->parserCount = d_.arcCount;
    reserveWords();
    QxResult r = addNodes();
    if (r == 0) r = link();
    // What the arcs did not use goes back, whatever the outcome.
    GrmRuleReserveNodes(g_, rule_, 0);
#endif
    return r;
  }

 private:
  // Room in the vocabulary for a word per word and wildcard arc: growing it
  // once spares a growth every few words. Without the room the words still
  // go in, one growth at a time.
  void reserveWords() {
    uint32_t words = 0;
    for (uint32_t i = 0; i < d_.arcCount; ++i)
      if (d_.arcs[i].kind == kSapi5ArcWord || d_.arcs[i].kind == kSapi5ArcWildcard) ++words;
    GrmReserveWords(g_, words);
  }

  QxResult addNodes() {
    for (uint32_t i = 0; i < d_.arcCount; ++i) {
      const QxResult r = addNode(d_.arcs[i], &nodes_[i]);
      if (r != 0) return r;
    }
    return 0;
  }

  QxResult addNode(const Sapi5ArcCell& arc, GrmNode** node) {
    const uint32_t flags = nodeFlagsOf(arc.flags);
    switch (arc.kind) {
      case kSapi5ArcWord: return wordNode(arc, flags, node);
      case kSapi5ArcRuleRef: return referenceNode(d_.ruleNames, d_.ruleNameCount, arc, flags, false, node);
      case kSapi5ArcSpecialRuleRef:
        return referenceNode(d_.specialNames, d_.specialNameCount, arc, flags, true, node);
      case kSapi5ArcWildcard: return wildcardNode(arc, flags, node);
      case kSapi5ArcTagStart: return tagNode(u'S', arc, flags, node);
      case kSapi5ArcTagEnd: return tagNode(u'E', arc, flags, node);
      default: return kBadDescription;
    }
  }

  QxResult wordNode(const Sapi5ArcCell& arc, uint32_t flags, GrmNode** node) {
    if (!d_.words || arc.index >= d_.wordCount) return kBadDescription;
    const Sapi5WordCell& cell = d_.words[arc.index];
    if (!cell.lexical) return kBadDescription;
    GrmWord* word = nullptr;
    QxResult r;
    if (cell.pronunciationCount == 0) {
      // Words without pronunciations of equal text and value share one item.
      r = GrmAddWord(g_, cell.lexical, nullptr, 0, kGrmWordPending, arc.value, &word);
    } else {
      r = wordWithPronunciations(cell, arc.value, &word);
    }
    if (grm::failed(r)) return r;
    r = GrmAddWordArc(g_, rule_, word, flags, node);
    return grm::failed(r) ? r : 0;
  }

  QxResult wordWithPronunciations(const Sapi5WordCell& cell, uint32_t value, GrmWord** word) {
    if (!cell.pronunciations) return kBadDescription;
    auto* records = static_cast<GrmPronRecord*>(
        heap_Calloc(grm::heapOf(g_), cell.pronunciationCount, sizeof(GrmPronRecord)));
    if (!records) return kNoMemory;
    QxResult r = 0;
    for (uint32_t k = 0; k < cell.pronunciationCount && r == 0; ++k) {
      const Sapi5PronEntry& e = cell.pronunciations[k];
      const uint32_t kind = e.type == kSapi5PronPhonemes ? uint32_t(kTrecPhonemes)
                            : e.type == kSapi5PronBinary ? uint32_t(kTrecUserWords)
                                                         : 0u;
      if (kind == 0 || (e.size && !e.data)) r = kBadDescription;
      // Borrowed for the call: the word keeps copies.
      records[k] = {kind, kTrecLexiconRequest, e.size, const_cast<void*>(e.data)};
    }
    if (r == 0)
      r = GrmAddWord(g_, cell.lexical, records, cell.pronunciationCount, kGrmWordPending | kGrmWordUnique, value,
                     word);
    heap_Free(grm::heapOf(g_), records);
    return r;
  }

  QxResult referenceNode(const Sapi5RuleNameCell* cells, uint32_t count, const Sapi5ArcCell& arc, uint32_t flags,
                         bool special, GrmNode** node) {
    if (!cells || arc.index >= count) return kBadDescription;
    const char16_t* name = cellName(cells[arc.index]);
    if (!name) return kBadDescription;
    GrmRule* referenced = nullptr;
    QxResult r = Sapi5Parser_GetRule(parser_, g_, name, &referenced);
    if (r == 0 && special) r = GrmSetRuleFlags(referenced, kGrmRuleModifiable);
    if (grm::failed(r)) return r;
    r = GrmAddRuleRefArc(g_, rule_, referenced, flags, node);
    return grm::failed(r) ? r : 0;
  }

  QxResult wildcardNode(const Sapi5ArcCell& arc, uint32_t flags, GrmNode** node) {
    GrmPronRecord record{kTrecPhonemes, kTrecLexiconRequest, kWildcardPhonemeBytes,
                         const_cast<char*>(kWildcardPhonemes)};
    GrmWord* word = nullptr;
    QxResult r = GrmAddWord(g_, kWildcardText, &record, 1, kGrmWordPending | kGrmWordGarbage | kGrmWordUnique,
                            arc.value, &word);
    if (grm::failed(r)) return r;
    r = GrmAddWordArc(g_, rule_, word, flags, node);
    return grm::failed(r) ? r : 0;
  }

  QxResult tagNode(char16_t letter, const Sapi5ArcCell& arc, uint32_t flags, GrmNode** node) {
    char16_t name[10];
    tagName(letter, arc.value, name);
    GrmTag* tag = nullptr;
    QxResult r = GrmCreateTag(g_, name, &tag);
    if (grm::failed(r)) return r;
    r = GrmAddTagArc(g_, rule_, reinterpret_cast<GrmItem*>(tag), flags, node);
    return grm::failed(r) ? r : 0;
  }

  // Each arc's node is linked to its successors' nodes in their order.
  QxResult link() {
    uint32_t most = 0;
    for (uint32_t i = 0; i < d_.arcCount; ++i) {
      if (d_.arcs[i].successorCount > kMostSuccessors) return kBadDescription;
      if (d_.arcs[i].successorCount > most) most = d_.arcs[i].successorCount;
    }
    if (most == 0) return 0;
    auto* targets = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(g_), size_t(most) * sizeof(GrmNode*)));
    if (!targets) return kNoMemory;
    QxResult r = 0;
    for (uint32_t i = 0; i < d_.arcCount && r == 0; ++i) {
      const Sapi5ArcCell& arc = d_.arcs[i];
      if (arc.successorCount == 0) continue;
      if (!arc.successors) r = kBadDescription;
      for (uint32_t k = 0; k < arc.successorCount && r == 0; ++k) {
        if (arc.successors[k] >= d_.arcCount) r = kBadDescription;
        else targets[k] = nodes_[arc.successors[k]];
      }
#if QX_EDITION_CE5
      // One link at a time.
      for (uint32_t k = 0; k < arc.successorCount && r == 0; ++k) r = GrmNodeLinkArc(g_, nodes_[i], targets[k]);
#else
      if (r == 0) r = GrmNodeLinkArcs(g_, nodes_[i], targets, arc.successorCount);
#endif
    }
    heap_Free(grm::heapOf(g_), targets);
    return r;
  }

  void* parser_;
  GrmHandle* g_;
  GrmRule* rule_;
  const Sapi5GrammarDesc& d_;
  GrmNode** nodes_ = nullptr;  // the node of each arc, in arc order
};

}  // namespace

extern "C" QxResult Sapi5Parser_DefineRule(void* parser, GrmHandle* grammar, const char16_t* name,
                                           const void* buffer, uint32_t, GrmReportFunction) {
  const auto* d = static_cast<const Sapi5GrammarDesc*>(buffer);
  if (!d) return kBadDescription;
  GrmRule* rule = nullptr;
  QxResult r = Sapi5Parser_GetRule(parser, grammar, name, &rule);
  if (r != 0) return r;
  if (d->emptyMatch) rule->nullable[kGrmDeclaredNullable] = 1;
  r = GrmSetRuleFlags(rule, kGrmRuleModifiable);
  if (grm::failed(r)) return r;
  return RuleBuilder(parser, grammar, rule, *d).build();
}
