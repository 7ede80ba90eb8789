// Grammars for the grammar benchmarks.
#include "bench/grammar/bench_grammars.h"

#include "recognizer/framework/ooc_object.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace bench {
namespace {

// Builds grammars one node at a time. Small helpers wrap the primitives for a word node, a rule
// reference and a new rule, and return what was made; the builders start from emptyGrammar, fill
// rules with these and join nodes in sequence with GrmNodeLinkArc. Grammars are opened on the
// handle in Resources, so that object has to outlive them, and the caller closes each grammar.
GrmNode* wordNode(GrmHandle* g, GrmRule* rule, const std::u16string& text, uint32_t flags) {
  GrmWord* w = nullptr;
  GrmAddWord(g, text.c_str(), nullptr, 0, 0, 1, &w);
  GrmNode* n = nullptr;
  GrmAddWordArc(g, rule, w, flags, &n);
  return n;
}

GrmNode* refNode(GrmHandle* g, GrmRule* rule, GrmRule* target, uint32_t flags) {
  GrmNode* n = nullptr;
  GrmAddRuleRefArc(g, rule, target, flags, &n);
  return n;
}

GrmRule* newRule(GrmHandle* g, const char16_t* name, uint32_t flags) {
  GrmRule* rule = nullptr;
  GrmCreateRule(g, name, &rule);
  // Set before the rule has any nodes, so a body can refer to its own rule while it is being
  // filled, as <digits> does.
  rule->defined = 1;
  GrmSetRuleFlags(rule, flags);
  return rule;
}

}  // namespace

// The order matters: rsrc_Open takes the heap and the lock class made just before it, and the
// destructor closes the resource before its heap.
Resources::Resources() {
  OOC_INIT();
  heap_Open2(&heap);
  critsec_ClassOpen(&locks);
  rsrc_Open(heap, locks, nullptr, nullptr, &rsrc);
}

Resources::~Resources() {
  rsrc_Close(rsrc);
  heap_Close(heap);
  OOC_TERMINATE();
}

GrmHandle* emptyGrammar(const Resources& r, uint32_t options) {
  // Static storage keeps the block valid after this function returns, whether or not the grammar
  // holds on to the pointer.
  static const uint8_t language[kGrmLanguageBlockSize] = {};
  GrmHandle* g = nullptr;
  GrmOpen(r.rsrc, SafeHandle{}, "BNF+EMV1.0", nullptr, nullptr, 0, nullptr, language, nullptr, nullptr, options, nullptr,
          &g);
  return g;
}

// A rule of distinct words, each a whole alternative.
GrmRule* listRule(GrmHandle* g, int words, uint32_t flags) {
  GrmRule* list = newRule(g, u"<list>", flags);
  for (int i = 0; i < words; ++i) {
    std::u16string text = u"word";
    // Writes i in base 26, lowest digit first, which gives every i its own ending: 0 adds nothing,
    // 26 gives "ab", 27 gives "bb".
    for (int k = i; k; k /= 26) text.push_back(char16_t(u'a' + k % 26));
    wordNode(g, list, text, kGrmNodeInitial | kGrmNodeFinal);
  }
  return list;
}

GrmHandle* wordList(const Resources& r, int words, uint32_t options) {
  GrmHandle* g = emptyGrammar(r, options);
  listRule(g, words, kGrmRuleRoot);
  return g;
}

GrmHandle* carrierPhrase(const Resources& r, int words, uint32_t options) {
  GrmHandle* g = emptyGrammar(r, options);
  GrmRule* list = listRule(g, words, 0);
  GrmRule* phrase = newRule(g, u"<phrase>", kGrmRuleRoot);
  // The two references are separate nodes with one target rule, which is how the phrase comes to
  // hold the list twice.
  GrmNode* first = refNode(g, phrase, list, kGrmNodeInitial);
  GrmNode* to = wordNode(g, phrase, u"to", 0);
  GrmNodeLinkArc(g, first, to);
  GrmNodeLinkArc(g, to, refNode(g, phrase, list, kGrmNodeFinal));
  return g;
}

GrmHandle* digitStrings(const Resources& r) {
  static const char16_t* const kDigits[] = {u"zero", u"one", u"two",   u"three", u"four",
                                            u"five", u"six", u"seven", u"eight", u"nine"};
  GrmHandle* g = emptyGrammar(r);
  GrmRule* digit = newRule(g, u"<digit>", 0);
  for (const char16_t* d : kDigits) wordNode(g, digit, d, kGrmNodeInitial | kGrmNodeFinal);
  GrmRule* digits = newRule(g, u"<digits>", 0);
  // Both initial and final, so one digit alone is a complete string; the link to the
  // self-reference adds the longer ones.
  GrmNode* first = refNode(g, digits, digit, kGrmNodeInitial | kGrmNodeFinal);
  GrmNodeLinkArc(g, first, refNode(g, digits, digits, kGrmNodeFinal));
  GrmRule* dial = newRule(g, u"<dial>", kGrmRuleRoot);
  GrmNodeLinkArc(g, wordNode(g, dial, u"dial", kGrmNodeInitial), refNode(g, dial, digits, kGrmNodeFinal));
  GrmRule* pin = newRule(g, u"<pin>", kGrmRuleRoot);
  GrmNode* at = refNode(g, pin, digit, kGrmNodeInitial);
  for (int i = 1; i < 4; ++i) {
    // Nodes 2 to 4 of the chain. Only the last is final, so nothing shorter than four digits
    // completes the rule.
    GrmNode* next = refNode(g, pin, digit, i == 3 ? uint32_t(kGrmNodeFinal) : 0u);
    GrmNodeLinkArc(g, at, next);
    at = next;
  }
  GrmRule* code = newRule(g, u"<code>", kGrmRuleRoot);
  GrmNode* c = wordNode(g, code, u"code", kGrmNodeInitial);
  GrmNode* d = refNode(g, code, digits, 0);
  GrmNodeLinkArc(g, c, d);
  GrmNodeLinkArc(g, d, wordNode(g, code, u"end", kGrmNodeFinal));
  return g;
}

}  // namespace bench
