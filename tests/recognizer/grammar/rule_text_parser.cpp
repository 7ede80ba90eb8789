/*
 * Turns the test notation for rules into nodes of a grammar and reads simple bodies back out as
 * text. Whole grammars, single definitions and additions all end in addBody, which splits the body
 * into alternatives, hands their tokens to addToken and links the resulting nodes. Removal builds
 * a throwaway item that describes the token and lets the store find its match. The parser keeps no
 * state of its own: what persists lives in the GrmHandle. RuleTextParser_Con must run before use,
 * since it installs the slots through which these functions are reached.
 */
#include "tests/recognizer/grammar/rule_text_parser.h"

#include <cstring>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"

namespace qtest {

namespace {

constexpr QxResult kSyntax = 0x82401001;  // the text does not follow the notation
// The caller's buffer cannot hold the content and its terminator; the needed byte count has been
// stored by then.
constexpr QxResult kShort = qx::result(0x8210a009);

// The size is in bytes, so 6 gives three characters. A null buffer reads as an empty text whatever
// the size says.
std::u16string textOf(const void* buffer, uint32_t size) {
  return buffer ? std::u16string(static_cast<const char16_t*>(buffer), size / sizeof(char16_t)) : std::u16string();
}

// Returns at least one part, and keeps empty ones: "a|" gives "a" and "". addBody relies on this
// to see an empty alternative.
std::vector<std::u16string> split(const std::u16string& s, char16_t sep) {
  std::vector<std::u16string> parts(1);
  for (char16_t c : s) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Drops the empty parts, so runs of spaces count as one separator and callers may read a token's
// first character unchecked.
std::vector<std::u16string> tokens(const std::u16string& s) {
  std::vector<std::u16string> out;
  for (const std::u16string& t : split(s, u' '))
    if (!t.empty()) out.push_back(t);
  return out;
}

std::u16string trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

// Takes the token by value because the ~ and the :value suffix are cut off before the rest serves
// as the word's text.
QxResult addWord(GrmHandle* g, GrmRule* rule, std::u16string token, uint32_t flags, GrmNode** node) {
  const bool ask = token[0] == u'~';
  if (ask) token.erase(0, 1);
  uint32_t value = 0;
  const size_t colon = token.find(u':');
  if (colon != std::u16string::npos) {
    // Decimal, digit by digit: "x:12" goes 0, 1, 12. The digits must be read before the resize
    // below cuts them away.
    for (size_t i = colon + 1; i < token.size(); ++i) value = value * 10 + uint32_t(token[i] - u'0');
    token.resize(colon);
  }
  std::string narrow;
  for (char16_t c : token) narrow += char(c);
  // The record points into narrow, which therefore has to outlive the GrmAddWord call.
  GrmPronRecord record{2, 0, uint32_t(narrow.size()), narrow.data()};
  GrmWord* word = nullptr;
  const QxResult r = GrmAddWord(g, token.c_str(), ask ? nullptr : &record, ask ? 0 : 1, kGrmWordPending, value, &word);
  if (grm::failed(r)) return r;
  return GrmAddWordArc(g, rule, word, flags, node);
}

QxResult addToken(GrmHandle* g, GrmRule* rule, const std::u16string& token, uint32_t flags, GrmNode** node) {
  if (token.front() == u'<') {
    GrmRule* target = nullptr;
    // A reference goes through GrmCreateRule too, brackets included, so a body may name a rule
    // that is defined later.
    const QxResult r = GrmCreateRule(g, token.c_str(), &target);
    if (grm::failed(r)) return r;
    return GrmAddRuleRefArc(g, rule, target, flags, node);
  }
  if (token.front() == u'{') {
    // A tag is one token, so it cannot contain a space; "{a b}" arrives as "{a" and fails here.
    if (token.size() < 2 || token.back() != u'}') return kSyntax;
    GrmTag* tag = nullptr;
    const QxResult r = GrmCreateTag(g, token.substr(1, token.size() - 2).c_str(), &tag);
    if (r != 0) return r;
    return GrmAddTagArc(g, rule, reinterpret_cast<GrmItem*>(tag), flags, node);
  }
  return addWord(g, rule, token, flags, node);
}

// Appends the body's alternatives to the rule.
QxResult addBody(GrmHandle* g, GrmRule* rule, const std::u16string& body) {
  for (const std::u16string& alternative : split(body, u'|')) {
    const std::vector<std::u16string> ts = tokens(alternative);
    // An empty alternative adds no node; the flag is its whole effect. "a | " gives one node and a
    // nullable rule.
    if (ts.empty()) rule->nullable[kGrmDeclaredNullable] = 1;
    GrmNode* previous = nullptr;
    for (size_t i = 0; i < ts.size(); ++i) {
      // For "a <B> b" the flags are initial, none, final; a lone token is both initial and final.
      const uint32_t flags = (i == 0 ? kGrmNodeInitial : 0u) | (i + 1 == ts.size() ? kGrmNodeFinal : 0u);
      GrmNode* node = nullptr;
      QxResult r = addToken(g, rule, ts[i], flags, &node);
      if (r != 0) return r;
      // previous starts as null in every alternative, so links never run from one alternative into
      // the next.
      if (previous && (r = GrmNodeLinkArc(g, previous, node)) != 0) return r;
      previous = node;
    }
  }
  return 0;
}

QxResult defineText(GrmHandle* g, const std::u16string& name, const std::u16string& body) {
  GrmRule* rule = nullptr;
  const QxResult r = GrmCreateRule(g, name.c_str(), &rule);
  if (grm::failed(r)) return r;
  return addBody(g, rule, body);
}

// Stops at the first definition that fails; the ones before it stay in the grammar. Blank pieces
// are skipped, so a trailing ';' is harmless.
QxResult parse(void*, GrmHandle* g, const void* buffer, uint32_t size, GrmReportFunction) {
  for (const std::u16string& definition : split(textOf(buffer, size), u';')) {
    const std::u16string d = trim(definition);
    if (d.empty()) continue;
    const size_t eq = d.find(u'=');
    const size_t open = d.find(u'<');
    // The first '<' has to come before the first '=', otherwise a reference in the body would be
    // taken for the name.
    if (eq == std::u16string::npos || open == std::u16string::npos || open > eq) return kSyntax;
    uint32_t flags = 0;
    // "17 <M> = m" reads 1, then 17; with no digits before the name the flags are 0.
    for (size_t i = 0; i < open; ++i)
      if (d[i] != u' ') flags = flags * 10 + uint32_t(d[i] - u'0');
    const std::u16string name = trim(d.substr(open, eq - open));
    QxResult r = defineText(g, name, d.substr(eq + 1));
    if (r != 0) return r;
    GrmRule* rule = nullptr;
    // Looked up again because defineText does not hand the rule back.
    GrmFindRule(g, name.c_str(), &rule);
    // Parse marks the rule defined and sets its flags itself; defineRule below does neither and
    // leaves both to its caller.
    rule->defined = 1;
    r = GrmSetRuleFlags(rule, flags);
    if (r != 0) return r;
  }
  return 0;
}

QxResult defineRule(void*, GrmHandle* g, const char16_t* name, const void* buffer, uint32_t size,
                    GrmReportFunction) {
  return defineText(g, name, textOf(buffer, size));
}

// Unlike defineRule this never creates the named rule: an unknown name returns the result of
// GrmFindRule.
QxResult addToRule(void*, GrmHandle* g, const char16_t* name, const void* buffer, uint32_t size,
                   GrmReportFunction) {
  GrmRule* rule = nullptr;
  const QxResult r = GrmFindRule(g, name, &rule);
  return r != 0 ? r : addBody(g, rule, textOf(buffer, size));
}

// Alternatives of several tokens, and empty ones, are skipped without an error. A failed removal
// ends the loop, and earlier removals stay done.
QxResult removeFromRule(void*, GrmHandle* g, const char16_t* name, const void* buffer, uint32_t size,
                        GrmReportFunction) {
  GrmRule* rule = nullptr;
  QxResult r = GrmFindRule(g, name, &rule);
  if (r != 0) return r;
  for (const std::u16string& alternative : split(textOf(buffer, size), u'|')) {
    const std::vector<std::u16string> ts = tokens(alternative);
    if (ts.size() != 1) continue;
    // The ~ only chooses where a pronunciation comes from, so it is no part of the text to match.
    std::u16string text = ts[0][0] == u'~' ? ts[0].substr(1) : ts[0];
    // The probes live on the stack and borrow text's characters, so they are valid for this pass
    // of the loop only.
    GrmWord word{};
    GrmRule reference{};
    GrmItem* probe = nullptr;
    if (text[0] == u'<') {
      reference.kind = kGrmItemRule;
      reference.name = text.data();
      probe = reinterpret_cast<GrmItem*>(&reference);
    } else {
      const size_t colon = text.find(u':');
      word.kind = kGrmItemWord;
      if (colon != std::u16string::npos) {
        // The value goes into the probe as well: "x:3" describes x with value 3, plain "x" the one
        // with value 0.
        for (size_t i = colon + 1; i < text.size(); ++i) word.value = word.value * 10 + uint32_t(text[i] - u'0');
        text.resize(colon);
      }
      word.text = text.data();
      probe = reinterpret_cast<GrmItem*>(&word);
    }
    GrmItem* removed = nullptr;
    if ((r = GrmRuleRemoveItem(g, rule, probe, &removed)) != 0) return r;
  }
  return 0;
}

QxResult getRuleContent(void*, GrmHandle* g, const char16_t* name, void* buffer, uint32_t* size, uintptr_t,
                        GrmReportFunction) {
  GrmRule* rule = nullptr;
  const QxResult r = GrmFindRule(g, name, &rule);
  if (r != 0) return r;
  std::u16string content;
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    const GrmNode* n = rule->nodes[i];
    // Linked nodes belong to longer chains, so "a | b c | <B> | d" reads back as "a|d".
    if (n->item->kind != kGrmItemWord || (grm::nodeFlags(n) & kGrmNodeLinked)) continue;
    if (!content.empty()) content += u'|';
    content += reinterpret_cast<const GrmWord*>(n->item)->text;
  }
  // Counts the terminator: "a|b" needs (3 + 1) * 2 = 8 bytes.
  const uint32_t bytes = uint32_t((content.size() + 1) * sizeof(char16_t));
  // Saved first because *size is both the capacity coming in and the needed size going out.
  const uint32_t given = *size;
  *size = bytes;
  // A null buffer is a size query and succeeds.
  if (!buffer) return 0;
  if (given < bytes) return kShort;
  std::memcpy(buffer, content.c_str(), bytes);
  return 0;
}

// Archive stays abstract: the class answers the base's failure for it.
#if QX_EDITION_CE5
GrmParserSubclass ruleTextParserClass;

// Assigns the slots by name, after beginSetup has been given the class, its parent and the sizes.
void setUpRuleTextParserClass(void* parser) {
  ooc5::beginSetup(&ruleTextParserClass, sizeof ruleTextParserClass, parser, sizeof(GrmParserClass),
                   sizeof(RuleTextParser), "RuleTextParser", GrmParser_Term);
  GrmParserSlots& p = ruleTextParserClass.parser.parser;
  p.Parse = parse;
  p.AddToRule = addToRule;
  p.RemoveFromRule = removeFromRule;
  p.GetRuleContent = getRuleContent;
  p.DefineRule = defineRule;
  p.Archive = ooc::abstractSlot<QxResult, GrmHandle*, void*, uint32_t*, uint32_t>;
}

void installRuleTextParserClass(void* parser) {
  ooc5::installClass(parser, &ruleTextParserClass, setUpRuleTextParserClass);
}
#else
// The slots are filled by position here, so their order has to follow the declaration of
// GrmParserSlots.
const GrmParserClass kRuleTextParserClass = {
    {sizeof(RuleTextParser), &GrmParser_Class.desc, "RuleTextParser"},
    ooc::kHeapObjectSlots,
    {parse, addToRule, removeFromRule, getRuleContent, defineRule,
     ooc::abstractSlot<QxResult, GrmHandle*, void*, uint32_t*, uint32_t>}};

void installRuleTextParserClass(void* parser) { ooc::setClass(parser, &kRuleTextParserClass); }
#endif

}  // namespace

// The base is constructed first and the class installed only if that succeeds; a failure is
// returned with the class not installed.
QxResult RuleTextParser_Con(RuleTextParser* parser) {
  const QxResult r = GrmParser_Con(parser, 0);
  if (r != 0) return r;
  installRuleTextParserClass(parser);
  return 0;
}

}  // namespace qtest
