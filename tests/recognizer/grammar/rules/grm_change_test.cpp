// Extending, shrinking, listing and reading rules after their definition.
#include <vector>

#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

// The wrappers return the raw result so that a test can check refusals as well as successes.
class GrmChangeTest : public OpenGrammarTest {
 protected:
  QxResult add(const char16_t* name, const std::u16string& body) {
    // The lexicon goes along because words added with ~ are completed during the call; removal
    // needs none.
    return GrmAddToRule(g, &rules, lexicon.lex(), name, body.data(), textBytes(body));
  }
  QxResult remove(const char16_t* name, const std::u16string& body) {
    return GrmRemoveFromRule(g, &rules, name, body.data(), textBytes(body));
  }
  std::string content(const char16_t* name) {
    // Holds 63 characters and the terminator. The zero fill makes a failed read come back as an
    // empty string.
    char16_t text[64] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(GrmGetRuleContent(g, &rules, name, text, &size, 0), 0u);
    return narrow(text);
  }
};

// <M> is modifiable and <F> is not, so the same calls show both the change and its refusal.
TEST_F(GrmChangeTest, AddAndRemove) {
  ASSERT_EQ(define(g, u"<M>", u"a", kGrmRuleModifiable), 0u);
  ASSERT_EQ(define(g, u"<F>", u"f"), 0u);
  EXPECT_EQ(add(u"<M>", u"b | c"), 0u);
  EXPECT_EQ(content(u"<M>"), "a|b|c");
  EXPECT_EQ(remove(u"<M>", u"b"), 0u);
  EXPECT_EQ(content(u"<M>"), "a|c");
  // Both edits have ended: a count left above zero would mean an edit was opened and not closed.
  EXPECT_EQ(g->editing, 0u);

  EXPECT_EQ(add(u"<X>", u"b"), 0x8210b402u);
  EXPECT_EQ(add(u"<F>", u"b"), 0x8210b409u);
  // Cleared so that the texts checked below can only come from the calls that follow.
  messages.clear();
  EXPECT_EQ(remove(u"<X>", u"b"), 0x8210b402u);
  EXPECT_EQ(lastMessage(), "Rule is not found");
  EXPECT_EQ(remove(u"<F>", u"b"), 0x8210b409u);
  EXPECT_EQ(lastMessage(), "Rule is not modifiable");
  // Even a pure size query is refused for an unknown or unmodifiable rule, with wording that
  // differs from the removal's.
  uint32_t size = 0;
  EXPECT_EQ(GrmGetRuleContent(g, &rules, u"<X>", nullptr, &size, 0), 0x8210b402u);
  EXPECT_EQ(lastMessage(), "The specified rule is not found.");
  EXPECT_EQ(GrmGetRuleContent(g, &rules, u"<F>", nullptr, &size, 0), 0x8210b409u);
  EXPECT_EQ(lastMessage(), "The specified rule is not modifiable.");
}

TEST_F(GrmChangeTest, AFailedCompletionTakesTheAdditionBack) {
  ASSERT_EQ(define(g, u"<M>", u"a", kGrmRuleModifiable), 0u);
  // The lexicon has no entry for the word, so completion fails after the parser has already added
  // the node; the content check shows it gone again.
  EXPECT_EQ(add(u"<M>", u"~nowhere"), 0x8210f40cu);
  EXPECT_EQ(content(u"<M>"), "a");
  EXPECT_EQ(g->editing, 0u);
  // Out of memory leaves the addition for the caller.
  lexicon.failure = qx::result(0x8050a00a);
  EXPECT_EQ(add(u"<M>", u"~other"), qx::result(0x8050a00a));
  EXPECT_EQ(content(u"<M>"), "a|other");
}

TEST_F(GrmChangeTest, RuleNamesSizeProtocolAndMask) {
  ASSERT_EQ(define(g, u"<One>", u"<Ref>", kGrmRuleRoot), 0u);  // <Ref>: referenced, undefined: not listed
  ASSERT_EQ(define(g, u"<Two>", u"b", kGrmRuleExported), 0u);
  ASSERT_EQ(GrmDefineRule(g, nullptr, nullptr, u"<Imp>", nullptr, 0, kGrmRuleImport), 0u);
  uint32_t size = 0, count = 0;
  // With no buffer the call just reports size and count, and a mask of 0 filters nothing out.
  ASSERT_EQ(GrmGetRuleNames(g, nullptr, 0, &size, &count), 0u);
  EXPECT_EQ(count, 3u);
  // The buffer starts with one pointer per name, followed by the names with their terminators.
  // With 8-byte pointers that is 24 + 12 + 12 + 12 = 60 bytes.
  const uint32_t full = uint32_t(3 * sizeof(char16_t*) + sizeof(u"<One>") + sizeof(u"<Two>") + sizeof(u"<Imp>"));
  EXPECT_EQ(size, full);
  std::vector<uint8_t> buffer(full);
  auto* names = reinterpret_cast<const char16_t**>(buffer.data());
  // One byte short: the pointers and two names fit, but the third needs 12 bytes and finds 11. The
  // full size is reported all the same.
  size = full - 1;
  EXPECT_EQ(GrmGetRuleNames(g, buffer.data(), 0, &size, &count), qx::result(0x8210a009));
  EXPECT_EQ(size, full);
  EXPECT_EQ(narrow(names[0]), "<One>");
  EXPECT_EQ(narrow(names[1]), "<Two>");
  EXPECT_EQ(names[2], nullptr);  // the last name did not fit
  size = full;
  // One matching bit is enough: <Two> is exported and <Imp> imported, while <One> has neither flag
  // and drops out.
  ASSERT_EQ(GrmGetRuleNames(g, buffer.data(), kGrmRuleExported | kGrmRuleImport, &size, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(narrow(names[0]), "<Two>");
  EXPECT_EQ(narrow(names[1]), "<Imp>");
}

TEST_F(GrmChangeTest, RuleWordsAndReferences) {
  // x:3 and <B> each occur twice in the body but are listed once, in order of first appearance.
  ASSERT_EQ(define(g, u"<A>", u"x:3 <B> y | x:3 | <B> | <C>"), 0u);
  uint32_t size = 0, count = 0;
  ASSERT_EQ(GrmGetRuleWords(g, u"<A>", nullptr, &size, &count), 0u);
  EXPECT_EQ(count, 2u);
  std::vector<uint8_t> buffer(size);
  // The size from the query above is passed back in as the capacity.
  ASSERT_EQ(GrmGetRuleWords(g, u"<A>", buffer.data(), &size, &count), 0u);
  const auto* words = reinterpret_cast<const GrmWordEntry*>(buffer.data());
  EXPECT_EQ(words[0].value, 3u);
  EXPECT_EQ(narrow(words[0].text), "x");
  EXPECT_EQ(narrow(words[1].text), "y");

  // Reset because size still holds the byte count of the word list.
  size = 0;
  ASSERT_EQ(GrmGetRuleReferences(g, u"<A>", nullptr, &size, &count), 0u);
  buffer.assign(size, 0);
  ASSERT_EQ(GrmGetRuleReferences(g, u"<A>", buffer.data(), &size, &count), 0u);
  ASSERT_EQ(count, 2u);
  // The buffer begins with the array of name pointers, as in the rule name listing.
  const auto* refs = reinterpret_cast<const char16_t* const*>(buffer.data());
  EXPECT_EQ(narrow(refs[0]), "<B>");
  EXPECT_EQ(narrow(refs[1]), "<C>");
  EXPECT_EQ(GrmGetRuleWords(g, u"<Z>", nullptr, &size, &count), 0x8210b402u);
  EXPECT_EQ(GrmGetRuleReferences(g, u"", nullptr, &size, &count), 0x8210b402u);
}

}  // namespace
}  // namespace qtest
