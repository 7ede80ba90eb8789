/*
 * Turns the bytes of an XML grammar into rules, states and arcs, or into a list of errors with
 * their places. TreeReader has Expat build a tree of Nodes; Compiler then walks that tree and
 * fills one rule at a time. Each element inside a rule is compiled between two given states,
 * `from` and `to`, so nesting is plain recursion, bounded by the depth the reader allows. A syntax
 * error ends the work before compiling starts, while the compiler carries on after an error where
 * it can and hands out the grammar only if it recorded none.
 */
#include "platform/sapi/host/grammar_xml.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>

#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/phone_set.h"

namespace sapi::host {

namespace {

// The file as a tree: elements with their attributes, and runs of text.
struct Node {
  std::string name;  // upper case; empty for a run of text
  std::vector<std::pair<std::string, std::string>> attributes;  // upper-case names, values as written (UTF-8)
  std::vector<std::unique_ptr<Node>> children;
  std::string text;  // a run of text (UTF-8)
  int line = 0, column = 0;
};

// Folds ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// unchanged.
std::string upper(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

// `b` has to be in upper case already, as only `a` is folded.
bool sameWord(const std::string& a, const char* b) { return upper(a.c_str()) == b; }

// Serves one read: the parser cannot take a second document, and the tree and the stack are not
// reset. Expat calls the static handlers with `this` as user data, so the object must stay where
// it is, hence no copies.
class TreeReader {
 public:
  TreeReader() : parser_(XML_ParserCreate(nullptr)) {
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TreeReader::start, &TreeReader::end);
    XML_SetCharacterDataHandler(parser_, &TreeReader::characters);
    XML_SetStartDoctypeDeclHandler(parser_, &TreeReader::doctype);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~TreeReader() { XML_ParserFree(parser_); }
  TreeReader(const TreeReader&) = delete;
  TreeReader& operator=(const TreeReader&) = delete;

  // The root element, or null with the error.
  std::unique_ptr<Node> read(const uint8_t* data, size_t size, GrammarError* error) {
    // top_ is a nameless parent above the root element, so the handlers find a parent on the stack
    // from the first call on.
    stack_.push_back(&top_);
    // Expat takes the length as an int: large files go in pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    XML_Status status = XML_STATUS_OK;
    size_t at = 0;
    // The body runs once even for an empty input, so that Expat gets its final call and reports
    // the missing element as an error.
    do {
      const size_t n = std::min(kPiece, size - at);
      status = XML_Parse(parser_, reinterpret_cast<const char*>(data + at), int(n), at + n == size);
      at += n;
    } while (status == XML_STATUS_OK && at < size);
    // A handler that called stop() also makes XML_Parse fail, with a mere "aborted" code. Its own
    // message says more, so it is looked at first.
    if (!failure_.message.empty()) {
      *error = failure_;
      return nullptr;
    }
    if (status != XML_STATUS_OK) {
      *error = here(std::string("XML: ") + XML_ErrorString(XML_GetErrorCode(parser_)));
      return nullptr;
    }
    // The root is moved out of top_ and owns everything below it, so the tree outlives the reader.
    for (auto& child : top_.children) {
      if (!child->name.empty()) return std::move(child);
    }
    *error = {1, 1, "no element in the file"};
    return nullptr;
  }

 private:
  // Expat counts columns from 0 and lines from 1; the 1 added here makes both start at 1.
  GrammarError here(std::string message) const {
    return {int(XML_GetCurrentLineNumber(parser_)), int(XML_GetCurrentColumnNumber(parser_)) + 1, std::move(message)};
  }
  // Keeps the first message only, because Expat may still deliver a handler call or two after it
  // was told to stop.
  void stop(std::string message) {
    if (failure_.message.empty()) failure_ = here(std::move(message));
    XML_StopParser(parser_, XML_FALSE);
  }

  static void start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* r = static_cast<TreeReader*>(self);
    // The stack holds top_ as well, so its size here equals the depth of the element that starts:
    // 1 for the root. An element at depth 128 is taken, one at depth 129 is refused. The limit
    // also bounds the recursion of the compiler and of the Node destructors.
    if (r->stack_.size() > size_t(kMaxNesting)) {
      r->stop("elements nested deeper than " + std::to_string(kMaxNesting));
      return;
    }
    auto node = std::make_unique<Node>();
    node->name = upper(name);
    node->line = int(XML_GetCurrentLineNumber(r->parser_));
    node->column = int(XML_GetCurrentColumnNumber(r->parser_)) + 1;
    // Expat passes names and values alternately in one array that ends with a null name.
    for (const XML_Char** a = attributes; *a; a += 2) node->attributes.emplace_back(upper(a[0]), a[1]);
    Node* raw = node.get();
    r->stack_.back()->children.push_back(std::move(node));
    // The stack holds plain pointers. They stay valid while the children vectors grow, since each
    // Node is its own allocation owned by its parent.
    r->stack_.push_back(raw);
  }
  static void end(void* self, const XML_Char*) {
    auto* r = static_cast<TreeReader*>(self);
    // An empty element that was refused at its start can still get its end call without having
    // been pushed; the check keeps top_ on the stack then.
    if (r->stack_.size() > 1) r->stack_.pop_back();
  }
  static void characters(void* self, const XML_Char* text, int length) {
    auto* r = static_cast<TreeReader*>(self);
    Node* parent = r->stack_.back();
    // Expat may hand over one stretch of text in several calls, for instance at line ends or
    // character references. Appending to a run that is still the last child keeps a word from
    // being cut in two; a new run starts only after an element or at the beginning.
    if (parent->children.empty() || !parent->children.back()->name.empty()) {
      auto run = std::make_unique<Node>();
      run->line = int(XML_GetCurrentLineNumber(r->parser_));
      run->column = int(XML_GetCurrentColumnNumber(r->parser_)) + 1;
      parent->children.push_back(std::move(run));
    }
    parent->children.back()->text.append(text, size_t(length));
  }
  // Stops at the start of the declaration, before any entity in it could be declared.
  static void doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<TreeReader*>(self)->stop("document type declarations are not taken");
  }

  XML_Parser parser_;
  Node top_;
  std::vector<Node*> stack_;
  GrammarError failure_;
};

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool onlyBlanks(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

std::string inQuotes(const std::u16string& text) {
  std::string quoted(1, '"');
  quoted += plat::utf16ToUtf8(text);
  quoted += '"';
  return quoted;
}

// Attributes every element that can stand for an alternative takes.
constexpr const char* kPropertyAttributes[] = {"PROPNAME", "PROPID", "VAL", "VALSTR", "WEIGHT"};

enum class Kind { kGrammar, kRule, kPhrase, kList, kOptional, kRuleRef, kWildcard, kTextBuffer, kDictation, kOther };

// Expects the upper-case name the reader stored. A name not in the table gives kOther, which the
// compiler reports as an unknown element.
Kind kindOf(const std::string& name) {
  static const std::map<std::string, Kind> kKinds = {
      {"GRAMMAR", Kind::kGrammar}, {"RULE", Kind::kRule},         {"P", Kind::kPhrase},
      {"PHRASE", Kind::kPhrase},   {"L", Kind::kList},            {"LIST", Kind::kList},
      {"O", Kind::kOptional},      {"OPT", Kind::kOptional},      {"RULEREF", Kind::kRuleRef},
      {"WILDCARD", Kind::kWildcard}, {"TEXTBUFFER", Kind::kTextBuffer}, {"DICTATION", Kind::kDictation},
  };
  auto it = kKinds.find(name);
  return it == kKinds.end() ? Kind::kOther : it->second;
}

// The attributes an element takes beyond the property ones.
std::vector<std::string> ownAttributes(Kind kind) {
  switch (kind) {
    case Kind::kGrammar: return {"LANGID", "WORDTYPE"};
    case Kind::kRule: return {"NAME", "ID", "TOPLEVEL", "EXPORT"};
    case Kind::kPhrase: return {"DISP", "PRON"};
    case Kind::kRuleRef: return {"NAME", "REFID", "URL", "OBJECT"};
    default: return {};
  }
}

// The whole text has to be a number that fits 32 bits. strtoull would skip a leading space and
// take a sign, turning "-1" into a huge value, so these are turned away first. Overflow shows in
// errno and trailing characters at `end`: "12a" fails because `end` stops at the "a". `*out` is
// written on success only.
bool parseUnsigned(const std::string& text, int base, uint32_t* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

// Builds one Grammar from one tree. Rules are declared first and defined second, and rule_ names
// the one being defined; the helpers below add to that rule. Problems go to errors_ instead of
// being thrown, so one load can report several.
class Compiler {
 public:
  explicit Compiler(LANGID language) { grammar_.language = language; }

  GrammarLoad run(const Node& root) {
    GrammarLoad load;
    compileGrammar(root);
    if (errors_.empty()) {
      load.ok = true;
      load.grammar = std::move(grammar_);
    } else {
      load.errors = std::move(errors_);
    }
    return load;
  }

 private:
  void error(const Node& at, std::string message) { errors_.push_back({at.line, at.column, std::move(message)}); }

  // Names are compared as stored, so `name` must be in upper case. The pointer stays valid as long
  // as the node.
  const std::string* attribute(const Node& n, const char* name) const {
    for (const auto& [k, v] : n.attributes) {
      if (k == name) return &v;
    }
    return nullptr;
  }

  // Unknown attributes are errors; namespace declarations and xml:
  // attributes are passed over.
  bool checkAttributes(const Node& n, Kind kind) {
    const std::vector<std::string> own = ownAttributes(kind);
    // GRAMMAR and RULE are never an alternative among siblings, so the property attributes, WEIGHT
    // included, are unknown to them.
    const bool alternative = kind != Kind::kGrammar && kind != Kind::kRule;
    bool ok = true;
    for (const auto& [k, v] : n.attributes) {
      if (k.rfind("XMLNS", 0) == 0 || k.rfind("XML:", 0) == 0) continue;
      bool known = std::find(own.begin(), own.end(), k) != own.end();
      for (const char* p : kPropertyAttributes) known = known || (alternative && k == p);
      if (!known) {
        error(n, "attribute " + k + " is not taken by " + n.name);
        ok = false;
      }
    }
    return ok;
  }

  void compileGrammar(const Node& root) {
    if (kindOf(root.name) != Kind::kGrammar) {
      error(root, "the root element is " + root.name + ", not GRAMMAR");
      return;
    }
    // The result is not needed here: the error is recorded, and going on lets the rules be checked
    // in the same load.
    checkAttributes(root, Kind::kGrammar);
    if (const std::string* id = attribute(root, "LANGID")) {
      std::string digits = *id;
      // Both "409" and "0x409" give 0x409, which is 1033. The limit of 0xFFFF below is what a
      // LANGID can hold.
      if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
      uint32_t v = 0;
      if (!parseUnsigned(digits, 16, &v) || v == 0 || v > 0xFFFF) {
        error(root, "LANGID \"" + *id + "\" is not a language id in hexadecimal");
      } else {
        grammar_.language = LANGID(v);
      }
    }
    if (const std::string* type = attribute(root, "WORDTYPE"); type && !sameWord(*type, "LEXICAL")) {
      error(root, "WORDTYPE \"" + *type + "\" is not LEXICAL");
    }
    // Comes after LANGID was read, because PRON values are parsed with the phones of the grammar's
    // final language. It may be null; only a PRON then fails.
    phones_ = PhoneSet::forLanguage(grammar_.language);

    std::vector<const Node*> rules;
    for (const auto& child : root.children) {
      if (child->name.empty()) {
        if (!onlyBlanks(child->text)) error(*child, "text outside a rule");
      } else if (kindOf(child->name) == Kind::kRule) {
        rules.push_back(child.get());
      } else {
        error(*child, child->name + " outside a RULE");
      }
    }
    if (rules.empty()) {
      error(root, "the grammar has no rules");
      return;
    }
    if (rules.size() > kMaxCount) {
      // The error is placed at the first rule beyond the limit, the 65536th.
      error(*rules[kMaxCount], "more than " + std::to_string(kMaxCount) + " rules");
      return;
    }
    // All rules are declared before any is defined, so a rule can refer to itself or to one
    // further down.
    for (const Node* r : rules) declareRule(*r);
    for (size_t i = 0; i < rules.size(); ++i) {
      // Rules with a faulty declaration are not defined; their bodies add no errors.
      if (i < grammar_.rules.size() && declared_[i]) defineRule(*rules[i], uint32_t(i));
    }
  }

  // First pass: the rule's name, id and attributes, so that references
  // to rules further on resolve.
  void declareRule(const Node& n) {
    GrammarRule rule;
    rule.line = n.line;
    rule.column = n.column;
    bool ok = checkAttributes(n, Kind::kRule);
    const std::string* name = attribute(n, "NAME");
    const std::string* id = attribute(n, "ID");
    if (!name && !id) {
      error(n, "a RULE needs a NAME or an ID");
      ok = false;
    }
    if (name) {
      rule.name = plat::utf8ToWide(*name);
      if (rule.name.empty()) {
        error(n, "an empty rule NAME");
        ok = false;
      } else if (ruleByName_.count(rule.name)) {
        error(n, "rule " + inQuotes(rule.name) + " is defined twice");
        ok = false;
      }
    }
    // The ID 0 is refused because the code below takes 0 for "no ID".
    if (id && (!parseUnsigned(*id, 10, &rule.id) || rule.id == 0)) {
      error(n, "rule ID \"" + *id + "\" is not a number from 1 to 4294967295");
      ok = false;
    } else if (id && ruleById_.count(rule.id)) {
      error(n, "rule ID " + *id + " is defined twice");
      ok = false;
    }
    if (const std::string* top = attribute(n, "TOPLEVEL")) {
      if (sameWord(*top, "ACTIVE")) {
        // ACTIVE makes the rule top-level and active from the start; INACTIVE makes it top-level
        // only.
        rule.topLevel = rule.active = true;
      } else if (sameWord(*top, "INACTIVE")) {
        rule.topLevel = true;
      } else {
        error(n, "TOPLEVEL \"" + *top + "\" is neither ACTIVE nor INACTIVE");
        ok = false;
      }
    }
    if (const std::string* exported = attribute(n, "EXPORT")) {
      if (*exported == "1" || *exported == "0") {
        rule.exported = *exported == "1";
      } else {
        error(n, "EXPORT \"" + *exported + "\" is neither 1 nor 0");
        ok = false;
      }
    }
    // The rule is stored even when it is faulty, so that its index equals its position among the
    // file's rules and declared_ stays in step. Only a good rule enters the lookup maps, so a
    // reference to a faulty one counts as undefined.
    const uint32_t index = uint32_t(grammar_.rules.size());
    if (ok && !rule.name.empty()) ruleByName_[rule.name] = index;
    if (ok && rule.id) ruleById_[rule.id] = index;
    grammar_.rules.push_back(std::move(rule));
    declared_.push_back(ok);
  }

  void defineRule(const Node& n, uint32_t index) {
    rule_ = index;
    // State 0 is the rule's initial state, and the body runs from it to kRuleEnd.
    rule().states.emplace_back();
    if (!hasContent(n)) {
      error(n, "rule " + (rule().name.empty() ? std::to_string(rule().id) : inQuotes(rule().name)) + " has no content");
      return;
    }
    sequence(n, 0, kRuleEnd, 1.0f);
  }

  // Looks the rule up by index each time, so no reference is held over a change to the vector.
  GrammarRule& rule() { return grammar_.rules[rule_]; }

  // Blank text, such as the indentation between tags, does not count as content.
  static bool hasContent(const Node& n) {
    for (const auto& c : n.children) {
      if (!c->name.empty() || !onlyBlanks(c->text)) return true;
    }
    return false;
  }

  // A new state of the rule being defined, or -2 when it has too many.
  int32_t newState(const Node& at) {
    // The limit keeps state numbers, which start at 1 in a state handle, within the handle's low
    // 16 bits. The flag lasts for the whole load, so the message comes once.
    if (rule().states.size() >= kMaxCount) {
      if (!tooManyStates_) error(at, "more than " + std::to_string(kMaxCount) + " states in one rule");
      tooManyStates_ = true;
      return -2;
    }
    rule().states.emplace_back();
    // States are named by index rather than by reference, since the emplace_back above may move
    // them all.
    return int32_t(rule().states.size() - 1);
  }

  void arc(int32_t from, GrammarArc a) {
    if (from >= 0) rule().states[size_t(from)].arcs.push_back(a);
  }

  // A word or an element of a sequence.
  struct Unit {
    const Node* element = nullptr;
    std::u16string word;
    const Node* at = nullptr;  // the run of text a word comes from
  };

  // Splits the children into the steps of a sequence, in file order. Text is cut at blanks and an
  // element is one step, so `one two <RULEREF/>` gives three units. Words are never empty, which
  // word() relies on when it reads the first character.
  std::vector<Unit> units(const Node& n) {
    std::vector<Unit> out;
    for (const auto& c : n.children) {
      if (!c->name.empty()) {
        out.push_back({c.get(), {}, c.get()});
        continue;
      }
      const std::u16string text = plat::utf8ToWide(c->text);
      for (size_t at = 0; at < text.size();) {
        if (blank(text[at])) {
          ++at;
          continue;
        }
        size_t end = at;
        while (end < text.size() && !blank(text[end])) ++end;
        out.push_back({nullptr, text.substr(at, end - at), c.get()});
        at = end;
      }
    }
    return out;
  }

  // The items of a sequence element, one after the other from `from` to `to`.
  void sequence(const Node& n, int32_t from, int32_t to, float weight, const GrammarWord* spelled = nullptr) {
    const std::vector<Unit> items = units(n);
    // An empty sequence still has to lead from `from` to `to`, so it becomes an epsilon that
    // carries the weight.
    if (items.empty()) {
      arc(from, {SPTRANSEPSILON, to, 0, 0, weight});
      return;
    }
    // Chains n items through n - 1 new states; the last item goes straight to `to`. For "a b c" as
    // the body of a rule, that is 0 to 1, 1 to 2 and 2 to kRuleEnd.
    int32_t at = from;
    for (size_t i = 0; i < items.size(); ++i) {
      const int32_t next = i + 1 == items.size() ? to : newState(n);
      if (next == -2) return;
      // The weight belongs to the choice of this path, so only the first step bears it: a weight
      // of 2 over three words gives 2, 1, 1. On each step it would be multiplied up.
      const float w = i == 0 ? weight : 1.0f;
      if (items[i].element) {
        element(*items[i].element, at, next, w);
      } else {
        word(*items[i].at, items[i].word, at, next, w, spelled);
      }
      at = next;
    }
  }

  void word(const Node& at, std::u16string text, int32_t from, int32_t to, float weight, const GrammarWord* spelled) {
    int8_t confidence = SP_NORMAL_CONFIDENCE;
    // "+red" becomes the word "red" with high confidence required. The mark is removed before the
    // length check, so it does not count towards the limit.
    if (text[0] == u'+' || text[0] == u'-') {
      confidence = text[0] == u'+' ? SP_HIGH_CONFIDENCE : SP_LOW_CONFIDENCE;
      text.erase(0, 1);
      if (text.empty()) {
        error(at, "a word of nothing but its confidence mark");
        return;
      }
    }
    if (text.size() > kMaxWordLength) {
      error(at, "a word longer than " + std::to_string(kMaxWordLength) + " characters");
      return;
    }
    // Display and lexical text are both the written word unless DISP replaces the display. For `<P
    // DISP="3">three</P>` the display is "3" and the lexical text stays "three".
    GrammarWord w{text, text, {}};
    if (spelled) {
      if (!spelled->display.empty()) w.display = spelled->display;
      w.pronunciation = spelled->pronunciation;
    }
    // Words with the same display, lexical text and pronunciation share one entry of
    // grammar_.words. Confidence is not part of the key, as it belongs to the arc: "+red" and
    // "red" are one word on arcs with different demands.
    const auto key = std::make_tuple(w.display, w.lexical, w.pronunciation);
    auto it = wordIndex_.find(key);
    if (it == wordIndex_.end()) {
      it = wordIndex_.emplace(key, uint32_t(grammar_.words.size())).first;
      grammar_.words.push_back(std::move(w));
    }
    GrammarArc a{SPTRANSWORD, to, it->second, 0, weight};
    a.requiredConfidence = confidence;
    arc(from, a);
  }

  // Leaves `*weight` alone when there is no WEIGHT, or a bad one.
  bool weightOf(const Node& n, float* weight) {
    const std::string* text = attribute(n, "WEIGHT");
    if (!text) return true;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    // The upper bound lies below the largest float (about 3.4e38), so the conversion cannot
    // overflow. The isfinite test turns away "inf" and "nan", which strtod accepts.
    if (text->empty() || *end || !std::isfinite(v) || v < 0 || v > 3.0e38) {
      error(n, "WEIGHT \"" + *text + "\" is not a number of at least 0");
      return false;
    }
    *weight = float(v);
    return true;
  }

  void element(const Node& n, int32_t from, int32_t to, float weight) {
    const Kind kind = kindOf(n.name);
    if (kind == Kind::kOther || kind == Kind::kGrammar || kind == Kind::kRule) {
      error(n, kind == Kind::kOther ? "unknown element " + n.name : n.name + " inside a rule");
      return;
    }
    if (!checkAttributes(n, kind)) return;
    // A WEIGHT on the element replaces the weight handed down; without one, the element takes what
    // its parent passed.
    if (attribute(n, "WEIGHT") && !weightOf(n, &weight)) return;
    switch (kind) {
      case Kind::kPhrase: phrase(n, from, to, weight); return;
      // An optional is its content plus an epsilon beside it from the same state, both with the
      // same weight, so the engine can take either way to `to`.
      case Kind::kOptional:
        sequence(n, from, to, weight);
        arc(from, {SPTRANSEPSILON, to, 0, 0, weight});
        return;
      case Kind::kList: list(n, from, to, weight); return;
      case Kind::kRuleRef: ruleRef(n, from, to, weight); return;
      // Only WILDCARD, TEXTBUFFER and DICTATION get here; the other kinds were handled or refused
      // above.
      default: special(n, kind, from, to, weight); return;
    }
  }

  // Without DISP and PRON this is a plain sequence. With either, the P must hold exactly one word,
  // as the spelling given applies to that word; it travels through sequence() to word().
  void phrase(const Node& n, int32_t from, int32_t to, float weight) {
    const std::string* disp = attribute(n, "DISP");
    const std::string* pron = attribute(n, "PRON");
    if (!disp && !pron) {
      sequence(n, from, to, weight);
      return;
    }
    const std::vector<Unit> items = units(n);
    if (items.size() != 1 || items[0].element) {
      error(n, "DISP and PRON need a P that holds one word");
      return;
    }
    GrammarWord spelled;
    if (disp) spelled.display = plat::utf8ToWide(*disp);
    if (pron) {
      std::string why;
      if (!phones_) {
        error(n, "PRON: no phone set for language " + std::to_string(grammar_.language));
        return;
      }
      if (!phones_->parse(plat::utf8ToWide(*pron), &spelled.pronunciation, &why)) {
        error(n, "PRON \"" + *pron + "\": " + why);
        return;
      }
    }
    sequence(n, from, to, weight, &spelled);
  }

  // All alternatives run between the same two states, which is what makes them alternatives: a
  // list adds no state of its own, and one without alternatives would leave `from` without a way
  // on. The list's weight goes to each element that has no WEIGHT itself.
  void list(const Node& n, int32_t from, int32_t to, float weight) {
    bool any = false;
    for (const auto& c : n.children) {
      if (c->name.empty()) {
        if (!onlyBlanks(c->text)) error(*c, "words in a list belong in P elements");
        continue;
      }
      any = true;
      element(*c, from, to, weight);
    }
    if (!any) error(n, "a list without alternatives");
  }

  void ruleRef(const Node& n, int32_t from, int32_t to, float weight) {
    if (attribute(n, "URL") || attribute(n, "OBJECT")) {
      error(n, "RULEREF to another grammar (URL or OBJECT) is not supported");
      return;
    }
    if (hasContent(n)) {
      error(n, "a RULEREF holds nothing");
      return;
    }
    const std::string* name = attribute(n, "NAME");
    const std::string* id = attribute(n, "REFID");
    // True when both or neither are given: the two negations are equal exactly then.
    if (!name == !id) {
      error(n, "a RULEREF needs a NAME or a REFID");
      return;
    }
    uint32_t target = 0;
    if (name) {
      auto it = ruleByName_.find(plat::utf8ToWide(*name));
      if (it == ruleByName_.end()) {
        error(n, "RULEREF to rule \"" + *name + "\", which the grammar does not define");
        return;
      }
      target = it->second;
    } else {
      uint32_t v = 0;
      // A REFID that is no number, and 0, which no rule can have, end up as undefined like any
      // unknown ID.
      auto it = parseUnsigned(*id, 10, &v) ? ruleById_.find(v) : ruleById_.end();
      if (it == ruleById_.end()) {
        error(n, "RULEREF to rule ID \"" + *id + "\", which the grammar does not define");
        return;
      }
      target = it->second;
    }
    arc(from, {SPTRANSRULE, to, 0, target, weight});
  }

  void special(const Node& n, Kind kind, int32_t from, int32_t to, float weight) {
    if (hasContent(n)) {
      error(n, n.name + " holds nothing");
      return;
    }
    const uint8_t type = kind == Kind::kWildcard     ? SPTRANSWILDCARD
                         : kind == Kind::kTextBuffer ? SPTRANSTEXTBUF
                                                     : SPTRANSDICTATION;
    arc(from, {type, to, 0, 0, weight});
  }

  // Limits the rules of a grammar and the states of a rule alike: both numbers have to fit a
  // 16-bit half of a state handle, where numbering starts at 1.
  static constexpr size_t kMaxCount = 65535;

  Grammar grammar_;
  std::vector<GrammarError> errors_;
  const PhoneSet* phones_ = nullptr;
  std::map<std::u16string, uint32_t> ruleByName_;
  std::map<uint32_t, uint32_t> ruleById_;
  // Runs parallel to grammar_.rules: whether the declaration of the rule at that index was good.
  std::vector<bool> declared_;
  std::map<std::tuple<std::u16string, std::u16string, std::vector<SPPHONEID>>, uint32_t> wordIndex_;
  uint32_t rule_ = 0;
  bool tooManyStates_ = false;
};

}  // namespace

GrammarLoad loadGrammarXml(const uint8_t* data, size_t size, LANGID language) {
  GrammarError error;
  TreeReader reader;
  std::unique_ptr<Node> root = reader.read(data, size, &error);
  if (!root) {
    GrammarLoad load;
    load.errors.push_back(std::move(error));
    return load;
  }
  return Compiler(language).run(*root);
}

GrammarLoad loadGrammarFile(const std::string& path, LANGID language) {
  std::error_code ec;
  std::ifstream in;
  // The check comes before opening, since on some platforms a directory opens as a stream and
  // fails only when read. With `ec` the check does not throw.
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file passes this test and gets its error from the XML parser; a missing file, a
  // directory or a failed read ends here.
  if (!in.is_open() || in.bad()) {
    GrammarLoad load;
    load.errors.push_back({0, 0, "cannot be read"});
    return load;
  }
  return loadGrammarXml(bytes.data(), bytes.size(), language);
}

std::string describe(const GrammarError& error, const std::string& file) {
  if (error.line == 0) return file + ": " + error.message;
  return file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
}

}  // namespace sapi::host
