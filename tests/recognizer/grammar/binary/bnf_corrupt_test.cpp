// Binary grammars that are not what they claim: each is refused with its
// word, and the half-restored grammar leaves nothing behind.
#include "recognizer/grammar/binary/bnf_parser.h"

#if !QX_EDITION_CE5

#include <cstring>
#include <functional>
#include <vector>

#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Copying the bytes works at offsets of any alignment and writes the word in host order, the order
// the restore accepts.
void setWord(Bytes& b, size_t offset, uint32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// SetUp archives one small intact grammar; each test damages a copy of it and passes that to
// restore(), which also checks that a handle comes back exactly when the call succeeds.
class BnfCorruptTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    ASSERT_EQ(BnfParser_Con(&bnf, 0), 0u);
    // One rule of two linked words; its body ends the buffer:
    // node count, two node records, node 0's successor, network count.
    GrmHandle* g = nullptr;
    // Without compilation there is no network, so the last word of the archive is a network count
    // of 0 and the offsets taken from the end hold.
    ASSERT_EQ(openText(&g, u"1 <A> = x y", kGrmNoCompile), 0u);
    uint32_t size = 0;
    // The first call has no buffer and only reports the size; the second fills a buffer of that
    // size.
    ASSERT_EQ(GrmArchive(g, &bnf, nullptr, &size, 0), 0u);
    good.resize(size);
    ASSERT_EQ(GrmArchive(g, &bnf, good.data(), &size, 0), 0u);
    close(g);
  }
  QxResult restore(const Bytes& b) {
    SafeHandle none{};
    GrmHandle* g = nullptr;
    const QxResult r = GrmOpen(rsrc, none, "binary", &bnf, b.data(), uint32_t(b.size()), lexicon.lex(), language,
                               &GrammarTest::logMessage, this, kGrmNoCompile, nullptr, &g);
    EXPECT_EQ(g == nullptr, grm::failed(r));
    if (g) close(g);
    return r;
  }
  size_t fromEnd(size_t n) const { return good.size() - n; }
  BnfParser bnf{};
  Bytes good;
};

TEST_F(BnfCorruptTest, EachCorruptionIsRefused) {
  // The intact buffer has to restore first, or the refusals below would prove nothing about the
  // single change each case makes.
  ASSERT_EQ(restore(good), 0u);
  // The tail is 16 + 16 + 4 + 4 = 40 bytes. A node record is four words: kind, item index at +4,
  // flags at +8 and successor count at +12. Node 0 has one successor and node 1 none, which leaves
  // a single successor word before the network count.
  const size_t node0 = fromEnd(40), node1 = fromEnd(24), successor = fromEnd(8), network = fromEnd(4);
  // A null message means that nothing may be logged. Index cases use the first value out of range:
  // with two words the valid indices are 0 and 1, so 2 is refused, and with one rule a root index
  // of 1 is.
  const struct Case {
    const char* what;
    std::function<void(Bytes&)> corrupt;
    QxResult result;
    const char* message;
  } cases[] = {
      {"first u16", [](Bytes& b) { b[0] ^= 1; }, 0x8210b452, "Specified buffer is not of type \"QX BIN\"."},
      {"other byte order", [](Bytes& b) { std::swap(b[0], b[1]); }, 0x8210b452,
       "Specified buffer is not of type \"QX BIN\"."},
      {"encoding", [](Bytes& b) { b[2] = 1; }, 0x8210b452,
       "The grammar is a valid binary grammar, but contains strings with a incompatible encoding"},
      {"size word", [](Bytes& b) { setWord(b, 4, uint32_t(b.size() + 1)); }, 0x8210b40c, "Size check failed."},
      {"language", [](Bytes& b) { b[68 + 5] ^= 0xFF; }, 0x8240b45b, "Language mismatch."},
      {"word count", [](Bytes& b) { setWord(b, 20, 0x10000000); }, 0x8210b452, nullptr},
      {"rule count", [](Bytes& b) { setWord(b, 36, 0xFFFFFFFF); }, 0x8210b452, nullptr},
      {"entry count", [](Bytes& b) { setWord(b, 40, 7); }, 0x8210b452, nullptr},
      {"root rule", [](Bytes& b) { setWord(b, 196, 1); }, 0x8210b452, nullptr},
      {"node kind 5", [&](Bytes& b) { setWord(b, node0, 5); }, 0x8210b452, nullptr},
      {"node kind 9", [&](Bytes& b) { setWord(b, node0, 9); }, 0x8210b452, nullptr},
      {"word index", [&](Bytes& b) { setWord(b, node0 + 4, 2); }, 0x8210b452, nullptr},
      {"null index", [&](Bytes& b) { setWord(b, node0, 6), setWord(b, node0 + 4, 1); }, 0x8210b452, nullptr},
      {"tag index", [&](Bytes& b) { setWord(b, node0, 3); }, 0x8210b452, nullptr},
      {"entry index", [&](Bytes& b) { setWord(b, node1, 7); }, 0x8210b452, nullptr},
      {"node flags", [&](Bytes& b) { setWord(b, node0 + 8, 0x101); }, 0x8210b452, nullptr},
      {"successor count", [&](Bytes& b) { setWord(b, node0 + 12, 0x01000000); }, 0x8210b452, nullptr},
      {"more successors than bytes", [&](Bytes& b) { setWord(b, node1 + 12, 2); }, 0x8210b452, nullptr},
      {"successor index", [&](Bytes& b) { setWord(b, successor, 2); }, 0x8210b452, nullptr},
      {"network without nodes", [&](Bytes& b) { setWord(b, network, 1); }, 0x8210b452, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.corrupt(b);
    // Clearing the log makes lastMessage() speak for this case alone; the block count then shows
    // that parts restored before the refusal were released.
    messages.clear();
    const size_t before = liveBlocks();
    EXPECT_EQ(restore(b), c.result);
    EXPECT_EQ(lastMessage(), c.message ? c.message : "");
    EXPECT_EQ(liveBlocks(), before);
  }
}

TEST_F(BnfCorruptTest, EveryTruncationIsRefused) {
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes b(good.begin(), good.begin() + n);
    // Left as it was, the size word would end every longer prefix at the size check with
    // 0x8210b40c. Patched to n, it lets the parser run on until a part lacks its bytes. Below 8
    // bytes there is no whole size word to patch.
    if (n >= 8) setWord(b, 4, uint32_t(n));  // the size check passes: the parts do not
    const size_t before = liveBlocks();
    EXPECT_EQ(restore(b), 0x8210b452u);
    EXPECT_EQ(liveBlocks(), before);
  }
}

// Rule flags that contradict the bodies they describe are taken from the
// bodies: the one that says a rule's body is the grammar network and the
// one that says a body holds rule references. The grammar then compiles.
TEST_F(BnfCorruptTest, BodyFlagsComeFromTheBodies) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(openText(&g, u"1 <A> = x <B>; 1 <B> = y", kGrmNoCompile), 0u);
  // The flags are falsified in the live grammar before archiving, so the buffer is well formed
  // apart from them: <A> denies its reference to <B>, and <B> claims to be a network that does not
  // exist.
  g->rules[0]->flags &= ~uint32_t(kGrmRuleHasReferences);
  g->rules[1]->flags |= kGrmRuleIsNetwork;
  uint32_t size = 0;
  ASSERT_EQ(GrmArchive(g, &bnf, nullptr, &size, 0), 0u);
  Bytes b(size);
  ASSERT_EQ(GrmArchive(g, &bnf, b.data(), &size, 0), 0u);
  close(g);
  // The first pass skips compilation so that the corrected flags can be read as restored; the
  // second compiles, which relies on them, and must end with a network.
  for (uint32_t options : {uint32_t(kGrmNoCompile), 0u}) {
    GrmHandle* r = nullptr;
    ASSERT_EQ(GrmOpen(rsrc, SafeHandle{}, "binary", &bnf, b.data(), size, lexicon.lex(), language,
                      &GrammarTest::logMessage, this, options, nullptr, &r),
              0u);
    if (options == 0) {
      EXPECT_NE(r->networkCount, 0u);
    } else {
      EXPECT_TRUE(r->rules[0]->flags & kGrmRuleHasReferences);
      EXPECT_FALSE(r->rules[1]->flags & kGrmRuleIsNetwork);
    }
    close(r);
  }
}

TEST_F(BnfCorruptTest, NullBufferAndNullGrammar) {
  EXPECT_EQ(restore(Bytes()), 0x8210b452u);
  // GrmOpen makes the grammar handle itself, so a null one can only be tried by calling the parser
  // directly.
  EXPECT_EQ(BnfParser_Parse(&bnf, nullptr, good.data(), uint32_t(good.size()), GrmReportMessage),
            qx::result(0x8240a006));
}

}  // namespace
}  // namespace qtest

#endif  // !QX_EDITION_CE5
