/*
 * Opens grammars for the tests against a lexicon that answers from a table. A grammar's content
 * comes either from rule text read by the shared parser or from a function the test supplies,
 * which a small parser subclass calls in place of Parse. Lookups and messages are recorded on the
 * way, so a test can check what was asked and reported. SetUp must run first, since it starts the
 * object system, constructs the rule parser and fills the language block that each open passes on.
 */
#include "tests/recognizer/grammar/grammar_fixture.h"

#include <cstring>

#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {

// The base comes first because testParse casts the parser pointer it receives straight back to
// this type. The function is held by pointer, so it must outlive the parse.
struct TestParser {
  GrmParser base;
  std::function<QxResult(GrmHandle*)>* parse;
};

QxResult testParse(void* parser, GrmHandle* grammar, const void*, uint32_t, GrmReportFunction report) {
  EXPECT_EQ(report, &GrmReportMessage);
  return (*static_cast<TestParser*>(parser)->parse)(grammar);
}

// The test's parser class: the base's slots with Parse of its own.
#if QX_EDITION_CE5
GrmParserSubclass testParserClass;

void setUpTestParserClass(void* parser) {
  ooc5::beginSetup(&testParserClass, sizeof testParserClass, parser, sizeof(GrmParserClass), sizeof(TestParser),
                   "TestParser", GrmParser_Term);
  testParserClass.parser.parser.Parse = testParse;
}

void installTestParserClass(void* parser) { ooc5::installClass(parser, &testParserClass, setUpTestParserClass); }
#else
const GrmParserClass kTestParserClass = {
    {sizeof(TestParser), &GrmParser_Class.desc, "TestParser"},
    ooc::kHeapObjectSlots,
    {testParse, GrmParser_Class.parser.AddToRule, GrmParser_Class.parser.RemoveFromRule,
     GrmParser_Class.parser.GetRuleContent, GrmParser_Class.parser.DefineRule, GrmParser_Class.parser.Archive}};

void installTestParserClass(void* parser) { ooc::setClass(parser, &kTestParserClass); }
#endif

// Logs the request before anything can fail, so refused lookups are recorded too. An unknown key
// gives 0 with nothing queued. Kinds act as mask bits: mask 6 lets kinds 2 and 4 through, mask 4
// only kind 4.
QxResult tableLookup(void* object, TranscriptionRecord* request, uint32_t mask, void* queue) {
  auto* self = static_cast<TableLexicon*>(object);
  const std::string bytes(static_cast<const char*>(request->data), trec::byteCount(request));
  self->requests.push_back({request->kind, mask, request->tag, bytes});
  if (self->failure) return self->failure;
  auto it = self->table.find(bytes);
  if (it == self->table.end()) return 0;
  for (const auto& a : it->second)
    if (mask & a.kind) {
      QxResult r = lex::queueCopy(queue, a.bytes.data(), uint32_t(a.bytes.size()), a.kind, 0);
      if (r != 0) return r;
    }
  return 0;
}

// A lexicon that answers Lookup alone; the interface field opens the
// lexicon (its offset is 0).
LexIface tableLexIface() {
  LexIface i{};
  i.Lookup = tableLookup;
  return i;
}
const LexIface kTableLexIface = tableLexIface();

}  // namespace

TableLexicon::TableLexicon() : iface(&kTableLexIface) {
  // The boundary and garbage words.
  table[std::string("##\0##\0\0", 7)] = {{2, "boundary"}};
  table[std::string("#...#\0#...#\0\0", 13)] = {{2, "garbage"}};
}

// Keeps only the low byte of each unit, so it suits ASCII text; a null pointer gives an empty
// string.
std::string narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

void GrammarTest::SetUp() {
  ResourceTest::SetUp();
  ASSERT_EQ(qtest::startObjects(), 0u);
  ASSERT_EQ(RuleTextParser_Con(&rules), 0u);
  for (int i = 0; i < 128; ++i) language[i] = uint8_t(i);
}

void GrammarTest::TearDown() {
  // Clears a fault that a test left armed, so that it cannot strike while the objects are stopped.
  plat::faults::reset();
  EXPECT_EQ(qtest::stopObjects(), 0u);
  ResourceTest::TearDown();
}

QxResult GrammarTest::logMessage(const char16_t* message, void* context) {
  auto* self = static_cast<GrammarTest*>(context);
  self->messages.push_back(narrow(message));
  return self->callbackAnswer;
}

QxResult GrammarTest::open(GrmHandle** g, std::function<QxResult(GrmHandle*)> parse, uint32_t options,
                           bool withCallback) {
  SafeHandle none{};
  TestParser parser{};
  // Kept in the fixture because the parser holds only a pointer to it. The parser itself lives on
  // this stack frame, just for the GrmOpen call. An empty function means that no parser is passed
  // at all.
  parseBody = std::move(parse);
  if (parseBody) {
    GrmParser_Con(&parser, 0);
    installTestParserClass(&parser);
    parser.parse = &parseBody;
  }
  return GrmOpen(rsrc, none, "BNF+EMV1.0", parseBody ? &parser : nullptr, nullptr, 0, lexicon.lex(), language,
                 withCallback ? &GrammarTest::logMessage : nullptr, this, options, nullptr, g);
}

// Fails the first allocation, then the second, and so on, until make gets through. With five
// allocations, rounds 1 to 5 fail and round 6 ends the loop, so limit must be at least 6. The
// block count is compared in the successful round as well.
void GrammarTest::expectEachFailedAllocationCleanedUp(const std::function<QxResult(GrmHandle**)>& make, int limit) {
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    GrmHandle* g = nullptr;
    const QxResult r = make(&g);
    // Reset before closing, so the armed fault cannot hit GrmClose.
    plat::faults::reset();
    if (g) GrmClose(&g);
    EXPECT_EQ(liveBlocks(), before);
    if (r == 0) break;
    EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    ASSERT_LT(nth, limit);
  }
}

GrmHandle* GrammarTest::openEmpty(uint32_t options) {
  GrmHandle* g = nullptr;
  EXPECT_EQ(open(&g, [](GrmHandle*) { return QxResult(0); }, options), 0u);
  return g;
}

QxResult GrammarTest::openText(GrmHandle** g, const std::u16string& text, uint32_t options) {
  SafeHandle none{};
  return GrmOpen(rsrc, none, "BNF+EMV1.0", &rules, text.data(), textBytes(text), lexicon.lex(), language,
                 &GrammarTest::logMessage, this, options, nullptr, g);
}

// Adds to a grammar that is already open, using the same parser and lexicon as openText; the
// body's length is passed in bytes, not characters.
QxResult GrammarTest::define(GrmHandle* g, const char16_t* name, const std::u16string& body, uint32_t flags) {
  return GrmDefineRule(g, &rules, lexicon.lex(), name, body.data(), textBytes(body), flags);
}

}  // namespace qtest
