#include "recognizer/lexicon/p2su/lex_p2su.h"

#include <set>
#include <string>
#include <vector>

#include "recognizer/lexicon/b2n/lex_b2n.h"
#include "tests/recognizer/lexicon/p2su/language_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

constexpr QxResult kMalformed = 0x81F03491;
constexpr QxResult kUnknownSymbol = 0x81F03492;

using Symbols = std::vector<std::string>;
using Pairs = std::vector<std::array<std::string, 2>>;

const Symbols kBroad = {",", "'", "'2", "k", "a:", "a", "t", "t&S", "kF", "h", "e", "l", "o",
                        "b", "c", "d", "#", "_", "x", "n", "*!\\", "a%\"x\"", "t%)", "0"};

class LexP2SUTest : public qtest::FrameworkTest {
 protected:
  // A link over a language of the symbols and pairs; null on failure.
  LexP2SU* make(const Symbols& symbols, const Pairs& pairs = {}, const char* kind = "Broad",
                void* broadToNarrow = nullptr) {
    symbols_ = symbols;
    language_ = std::make_unique<qtest::LanguageFixture>(symbols, pairs, kind);
    EXPECT_EQ(language_->status, 0u);
    link_ = static_cast<LexP2SU*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexP2SU)));
    EXPECT_EQ(LexP2SU_Con(link_, qtest::objectHeap(), nullptr, language_->object(), broadToNarrow), 0u);
    return link_;
  }
  void TearDown() override {
    if (link_) {
      EXPECT_EQ(HeapObject__Delete(link_), 0u);
    }
    language_.reset();
    FrameworkTest::TearDown();
  }
  // The answers to a request of the strings, each as its symbols joined by
  // spaces; or the failure word.
  std::vector<std::string> convert(const std::vector<std::string>& strings, QxResult expected = 0) {
    std::string bytes;
    for (const std::string& s : strings) bytes += s + '\0';
    bytes += '\0';
    TranscriptionRecord request;
    trec_Init(&request, bytes.data(), uint32_t(bytes.size()), kTrecPhonemes, kTrecLexiconRequest, 0);
    PtrQueue queue;
    EXPECT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
    EXPECT_EQ(LexP2SU_DoLookup(link_, &request, &queue), expected);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < PtrQueue_GetCount(&queue); ++i) {
      auto* r = static_cast<TranscriptionRecord*>(PtrQueue_GetAt(&queue, i));
      EXPECT_EQ(r->kind, uint32_t(kTrecSpeechUnits));
      EXPECT_EQ(r->tag, uint32_t(kTrecFromSpeechUnits));
      const auto* units = static_cast<const uint16_t*>(r->data);
      std::string text;
      for (uint32_t u = 0; u < trec::byteCount(r) / 2; ++u) {
        if (!text.empty()) text += ' ';
        text += units[u] < symbols_.size() ? symbols_[units[u]] : "?";
      }
      out.push_back(text);
    }
    lex::freeRecords(&queue);
    PtrQueue_Term(&queue);
    return out;
  }
  std::vector<std::string> convert(const std::string& s, QxResult expected = 0) {
    return convert(std::vector<std::string>{s}, expected);
  }

  Symbols symbols_;
  std::unique_ptr<qtest::LanguageFixture> language_;
  LexP2SU* link_ = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(LexP2SUTest, SymbolTokensAndStressMarks) {
  make(kBroad);
  const struct {
    const char* in;
    Texts out;
  } cases[] = {
      {"ka:t", {"k a: t"}},
      {"k a: t", {"k a: t"}},
      {"t&S", {"t&S"}},    // a joined symbol
      {"kF", {"kF"}},      // F is a modifier
      {"Fk", {","}},       // F starts no token: the scan ends, nothing is left
      {"ka=t", {"k a"}},   // the rest after a character no token starts with is dropped
      {"a%\"x\"t", {"a%\"x\" t"}},  // a quoted escape inside a token
      {"t%)a", {"t%) a"}},          // an escaped parenthesis closes no group
      {"*!\\k", {"*!\\ k"}},        // a two-character token with its backslash
      {"", {","}},                  // an empty string is a pause
      // Stress marks move to just before the first vowel after them.
      {"'kat", {"k ' a t"}},
      {"'2kat", {"k '2 a t"}},
      {"k'at", {"k ' a t"}},
      {"'ktk", {"' k t k"}},  // no vowel follows: the mark stays
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
}

TEST_F(LexP2SUTest, AlternativesExpand) {
  make(kBroad);
  EXPECT_EQ(convert("h(e|a)lo"), (Texts{"h e l o", "h a l o"}));
  EXPECT_EQ(convert("(a|b)(c|d)"), (Texts{"a c", "a d", "b c", "b d"}));
  EXPECT_EQ(convert("h(e|(a|o)l)o"), (Texts{"h e o", "h a l o", "h o l o"}));
  EXPECT_EQ(convert("(a|a)t"), (Texts{"a t"}));  // equal answers are given once
  EXPECT_EQ(convert("(|a)t"), (Texts{"t", "a t"}));
  // Thirty-two combinations: the first sixteen are kept.
  const Texts many = convert("(a|b)(a|b)(a|b)(a|b)(a|b)");
  ASSERT_EQ(many.size(), 16u);
  EXPECT_EQ(many.front(), "a a a a a");
  EXPECT_EQ(many.back(), "a b b b b");
  // Thousands of groups expand without the work growing with their number.
  std::string groups;
  for (int i = 0; i < 3000; ++i) groups += "(a|b)";
  const Texts wide = convert(groups);
  ASSERT_EQ(wide.size(), 16u);
  std::string second;
  for (int i = 0; i < 2999; ++i) second += "a ";
  EXPECT_EQ(wide[1], second + "b");
  // A join is followed by its variant without spaces, inner joins written "##".
  EXPECT_EQ(convert("a_b"), (Texts{"a _ b", "a # # b"}));
  EXPECT_EQ(convert("_a b_"), (Texts{"_ a b _"}));
  // A parenthesis inside a quoted run is part of the token.
  EXPECT_EQ(convert("a%\"x\"(t|k)"), (Texts{"a%\"x\" t", "a%\"x\" k"}));
}

TEST_F(LexP2SUTest, MalformedNotationAndUnknownSymbols) {
  make(kBroad);
  for (const char* bad : {"a|b", "(a|b", "a)b", "h(e|a", "a%\"x", "%\"(\"a|b"}) {
    EXPECT_EQ(convert(bad, kMalformed), Texts{}) << bad;
  }
  EXPECT_EQ(convert("kqa", kUnknownSymbol), Texts{});
  // A token with a leading mark not in the inventory is looked up without it.
  EXPECT_EQ(convert("'0ka"), (Texts{"0 k a"}));
  EXPECT_EQ(convert("'Kka", kUnknownSymbol), Texts{});
}

TEST_F(LexP2SUTest, ReplacementsApplyInTableOrder) {
  // Replacements see the tokens spaced, with a space in front.
  make(kBroad, {{" t ", " t&S "}, {"a: ", "a "}, {" x x", " x"}, {" n ", " n n "}});
  EXPECT_EQ(convert("ta:t"), (Texts{"t&S a t&S"}));
  // The search resumes where the replacement went in: the pair cascades.
  EXPECT_EQ(convert("xxxxk"), (Texts{"x k"}));
  // A replacement holding its pattern is applied once per occurrence.
  EXPECT_EQ(convert("nan"), (Texts{"n n a n n"}));
}

TEST_F(LexP2SUTest, NarrowLanguagesConvertTheirNarrowStrings) {
  const Symbols inventory = qtest::narrowInventory();
  // The narrow strings only, when the request has them.
  make(inventory, {}, "Narrow");
  EXPECT_EQ(convert(std::vector<std::string>{"kat", "k{at", "k}a(t|d)"}),
            (Texts{"k{ a t", "k} a t", "k} a d"}));
}

TEST_F(LexP2SUTest, NarrowLanguagesNarrowABroadStringAlone) {
  LexB2N b2n;
  ASSERT_EQ(LexB2N_Con(&b2n, qtest::objectHeap(), nullptr), 0u);
  make(qtest::narrowInventory(), {}, "Narrow", &b2n);
  EXPECT_EQ(convert("'A.t@n"), (Texts{"' A . t{ @ n", "' A . r6 @ n"}));
  EXPECT_EQ(convert("k(a|i)"), (Texts{"k{ a", "k{ i"}));
  EXPECT_EQ(convert("nt#"), (Texts{"n t} #", "n t{ #"}));
  // The link refuses what it cannot narrow.
  EXPECT_EQ(convert("!", 0x86703457), Texts{});
  EXPECT_EQ(HeapObject__Delete(link_), 0u);
  link_ = nullptr;
  EXPECT_EQ(LexB2N_Term(&b2n), 0u);
}

TEST_F(LexP2SUTest, ConstructionAndTheSymbolTable) {
  // More symbols than the table's buckets.
  Symbols tooMany;
  for (char c = 'a'; c <= 'z'; ++c) {
    for (char m : std::string("0123456:+-")) tooMany.push_back(std::string{c, m});
  }
  tooMany.resize(252);
  qtest::LanguageFixture language(tooMany, {}, "Broad");
  ASSERT_EQ(language.status, 0u);
  auto* link = HeapObject__Alloc(qtest::objectHeap(), sizeof(LexP2SU));
  EXPECT_EQ(LexP2SU_Con(link, qtest::objectHeap(), nullptr, language.object(), nullptr), qx::result(0x81F0200A));
  EXPECT_EQ(HeapObject__Delete(link), 0u);
  // The first 251 fit, and each is found as its own unit despite collisions.
  tooMany.pop_back();
  make(tooMany);
  for (const char* s : {"a0", "c:", "y-", "z0"}) EXPECT_EQ(convert(s), (Texts{s})) << s;
}

}  // namespace
