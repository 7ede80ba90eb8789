// Archiving grammars into binary grammars and restoring them.
#include "recognizer/grammar/binary/bnf_parser.h"

#if !QX_EDITION_CE5

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads in host order at any alignment; words of a swapped archive need their bytes reversed by
// the caller.
uint32_t wordAt(const Bytes& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

class BnfTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    ASSERT_EQ(BnfParser_Con(&bnf, 0), 0u);
  }
  // Queries the size, then fills, and requires both calls to agree. The options must be the same
  // in both, since the encoding changes the length of every string.
  Bytes archive(GrmHandle* g, uint32_t options = 0) {
    uint32_t size = 0;
    EXPECT_EQ(GrmArchive(g, &bnf, nullptr, &size, options), 0u);
    Bytes b(size);
    uint32_t filled = size;
    EXPECT_EQ(GrmArchive(g, &bnf, b.data(), &filled, options), 0u);
    EXPECT_EQ(filled, size);
    return b;
  }
  // Compilation is off by default, so the restored grammar keeps the structure that was stored and
  // can be archived again for comparison.
  QxResult restore(const Bytes& b, GrmHandle** g, uint32_t options = kGrmNoCompile) {
    SafeHandle none{};
    return GrmOpen(rsrc, none, "binary", &bnf, b.data(), uint32_t(b.size()), lexicon.lex(), language,
                   &GrammarTest::logMessage, this, options, nullptr, g);
  }
  BnfParser bnf{};
};

TEST_F(BnfTest, EmptyGrammarHoldsOnlyTheFixedParts) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  const Bytes b = archive(g);
  // mark 4, header 40, two empty strings 8, empty 8-bit text 4, "BNF+EMV1.0" 12,
  // language 128, root 4, two empty records 24, network count 4
  ASSERT_EQ(b.size(), 228u);
  // The mark is put together low byte first, so the bytes in the buffer are 02 10; the swapped
  // archive further down starts with 10 02.
  EXPECT_EQ(b[0] | b[1] << 8, 0x1002);
  EXPECT_EQ(b[2] | b[3] << 8, 2);
  EXPECT_EQ(wordAt(b, 4), 228u);
  for (size_t w = 5; w <= 10; ++w) EXPECT_EQ(wordAt(b, 4 * w), 0u) << w;  // the six counts
  EXPECT_EQ(wordAt(b, 12), 1u);  // modifiable
  // The language follows mark, header, strings and format name: 4 + 40 + 8 + 4 + 12 = 68. Its 128
  // bytes put the root rule's index at 196.
  EXPECT_EQ(std::memcmp(b.data() + 68, language, 128), 0);
  // All ones means that there is no root rule.
  EXPECT_EQ(wordAt(b, 196), 0xFFFFFFFFu);
  EXPECT_EQ(wordAt(b, 224), 0u);
  close(g);
}

TEST_F(BnfTest, StringsEndOnFourBytes) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  // One measurement serves all cases because an empty string fills 4 bytes in each encoding: a
  // terminator of 1, 2 or 4 bytes, padded.
  const size_t empty = archive(g).size();
  const struct {
    const char16_t* name;
    uint32_t options;
    size_t bytes;
  } cases[] = {
      {u"abc", 0, 8}, {u"ab", 0, 8}, {u"a", 0, 4}, {u"abcd", 0, 12},
      {u"abc", kBnfUtf8, 4}, {u"abcd", kBnfUtf8, 8}, {u"\u00e9", kBnfUtf8, 4},
      {u"ab", kBnfUtf32, 12}, {u"ab", kBnfUtf16 | kBnfUtf32, 8}, {u"ab", kBnfUtf32 | kBnfUtf8, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    g->name = grm::wideCopy(g, c.name);
    const Bytes b = archive(g, c.options);
    // The name replaces an empty string, so that string's 4 bytes come off first.
    EXPECT_EQ(b.size(), empty - 4 + c.bytes);
    // With several encodings asked for, UTF-16 wins over UTF-32 and UTF-32 over UTF-8; with none,
    // UTF-16 is used.
    EXPECT_EQ(b[2], (c.options & (kBnfUtf16)) || !c.options ? 2 : (c.options & kBnfUtf32) ? 3 : 1);
    // The name lives on the grammar's heap and g->name is the only pointer to it, so it is freed
    // before the next turn overwrites it.
    heap_Free(grm::heapOf(g), g->name);
    g->name = nullptr;
  }
  close(g);
}

// The grammar built here puts something into each optional part of the format: tags, an empty
// alternative, a rule that refers to itself, an entry, a name, a pronunciation, the extra strings,
// boundary data and a separate network.
class BnfRoundTripTest : public BnfTest {
 protected:
  void SetUp() override {
    BnfTest::SetUp();
    ASSERT_EQ(openText(&g, u"1 <Main> = a <Sub> b | {act} c; 2 <Sub> = d:5 | e:5 | ; <Loop> = f <Loop>",
                       kGrmNoCompile),
              0u);
    // An entry is made from a list of items, so the rule is fetched through an item pointer and
    // its address serves as a list of one.
    GrmItem* sub = nullptr;
    GrmFindRule(g, u"<Sub>", reinterpret_cast<GrmRule**>(&sub));
    GrmEntryItem* entry = nullptr;
    ASSERT_EQ(GrmGetEntryItem(g, &sub, 1, &entry), 0u);
    GrmNameItem* name = nullptr;
    ASSERT_EQ(GrmFindOrCreateName(g, u"slot", &name), 0u);
    const GrmPronRecord like{8, 0, 4, const_cast<char16_t*>(u"a")};
    GrmWord* e = nullptr;
    ASSERT_EQ(GrmAddPronunciationEntry(g, u"zz", &like, 1, 0, &e), 0u);
    g->name = grm::wideCopy(g, u"main grammar");
    g->extraWide = grm::wideCopy(g, u"wide");
    g->extraNarrow = static_cast<char*>(heap_Alloc(grm::heapOf(g), 6));
    std::memcpy(g->extraNarrow, "eight", 6);
    static const char kBoundary[] = "##bound";
    // Seven bytes are stored without a terminator, because the record carries its own size. The
    // odd length also exercises the trailing byte when the order is swapped.
    g->boundary = {2, 6, 7, heap_Alloc(grm::heapOf(g), 7)};
    std::memcpy(g->boundary.data, kBoundary, 7);
    // A network over an entry node and the null item, apart from any rule.
    g->network = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(g), 2 * sizeof(GrmNode*)));
    g->network[0] = grm::newNode(g, reinterpret_cast<GrmItem*>(entry), kGrmNodeInitial);
    g->network[1] = grm::newNode(g, reinterpret_cast<GrmItem*>(&g->nullItem), kGrmNodeFinal);
    g->networkCount = 2;
    ASSERT_EQ(GrmNodeLinkArc(g, g->network[0], g->network[1]), 0u);
    // The last node leads to itself, so a restore has to link a successor to the very node it
    // belongs to.
    ASSERT_EQ(GrmNodeLinkArc(g, g->network[1], g->network[1]), 0u);
  }
  void TearDown() override {
    // g is still null if SetUp stopped before the grammar was opened.
    if (g) close(g);
    BnfTest::TearDown();
  }
  GrmHandle* g = nullptr;
};

// Equal bytes show that all the archive writes has survived. The checks after that cover what
// bytes cannot show: that links lead to objects of the restored grammar and that derived values
// such as refCount were rebuilt.
TEST_F(BnfRoundTripTest, RestoresEverythingAndArchivesToTheSameBytes) {
  const Bytes first = archive(g);
  EXPECT_EQ(wordAt(first, 0 + 4), first.size());
  GrmHandle* r = nullptr;
  ASSERT_EQ(restore(first, &r), 0u) << lastMessage();
  EXPECT_EQ(archive(r), first);

  EXPECT_EQ(narrow(r->name), "main grammar");
  EXPECT_EQ(narrow(r->extraWide), "wide");
  EXPECT_EQ(std::string(r->extraNarrow), "eight");
  EXPECT_EQ(std::string(r->formatName), "BNF+EMV1.0");
  EXPECT_EQ(r->boundary.size, 7u);
  EXPECT_EQ(std::memcmp(r->boundary.data, "##bound", 7), 0);
  ASSERT_EQ(r->wordCount, g->wordCount);
  for (uint32_t i = 0; i < r->wordCount; ++i) {
    EXPECT_EQ(narrow(r->words[i]->text), narrow(g->words[i]->text));
    EXPECT_EQ(r->words[i]->value, g->words[i]->value);
    EXPECT_EQ(r->words[i]->flags, g->words[i]->flags);
    EXPECT_EQ(r->words[i]->recordCount, g->words[i]->recordCount);
  }
  ASSERT_EQ(r->entryWordCount, 1u);
  EXPECT_EQ(r->entryWords[0]->records[0].kind, 8u);
  ASSERT_EQ(r->ruleCount, 3u);
  GrmRule* main = r->rules[0];
  GrmRule* sub = r->rules[1];
  EXPECT_EQ(narrow(main->name), "<Main>");
  EXPECT_EQ(main->flags, g->rules[0]->flags);
  // The empty last alternative of <Sub> is what makes the rule nullable.
  EXPECT_EQ(sub->nullable[kGrmDeclaredNullable], 1u);
  // The node structure: a -> <Sub> -> b, and {act} -> c.
  ASSERT_EQ(main->nodeCount, 5u);
  // Nodes are numbered in the order of the text: a, <Sub>, b, {act}, c are 0 to 4. The item must
  // be the rule in r, not the one in g.
  EXPECT_EQ(main->nodes[1]->item, reinterpret_cast<GrmItem*>(sub));
  EXPECT_EQ(main->nodes[0]->successors[0], main->nodes[1]);
  EXPECT_EQ(main->nodes[3]->item->kind, uint32_t(kGrmItemTag));
  EXPECT_EQ(grm::nodeFlags(main->nodes[4]), kGrmNodeFinal | kGrmNodeLinked);
  // References are counted from the restored bodies.
  EXPECT_EQ(sub->refCount, 1u);
  EXPECT_EQ(r->rules[2]->refCount, 1u);  // <Loop> refers to itself
  ASSERT_EQ(r->entryCount, 1u);
  EXPECT_EQ(r->entries[0]->elements[0], reinterpret_cast<GrmItem*>(sub));
  ASSERT_EQ(r->networkCount, 2u);
  EXPECT_EQ(r->network[0]->item, reinterpret_cast<GrmItem*>(r->entries[0]));
  EXPECT_EQ(r->network[1]->item, reinterpret_cast<GrmItem*>(&r->nullItem));
  EXPECT_EQ(r->network[1]->successors[0], r->network[1]);
  ASSERT_EQ(r->nameCount, 1u);
  EXPECT_EQ(narrow(r->names[0]->name), "slot");
  close(r);
}

TEST_F(BnfRoundTripTest, ARuleWhoseBodyIsTheNetworkIsWrittenOnce) {
  // The separate network from SetUp has to go first, since the assignment below drops the last
  // pointer to it.
  for (uint32_t i = 0; i < g->networkCount; ++i) grm::freeNode(g, g->network[i]);
  heap_Free(grm::heapOf(g), g->network);
  GrmRule* main = g->rules[0];
  g->network = main->nodes;  // as compilation leaves a single root rule
  g->networkCount = main->nodeCount;
  main->flags |= kGrmRuleIsNetwork;
  // The strings take 28, 12, 8 and 12 bytes: "main grammar" is 13 units with its terminator, 26
  // bytes padded to 28. With mark, header and language, the root index stands at 232.
  const Bytes b = archive(g);
  // mark, header, "main grammar", "wide", "eight", "BNF+EMV1.0", language
  EXPECT_EQ(wordAt(b, 4 + 40 + 28 + 12 + 8 + 12 + 128), 0u);  // the root rule's index
  EXPECT_EQ(wordAt(b, b.size() - 4), 0u);                      // no separate network
  GrmHandle* r = nullptr;
  ASSERT_EQ(restore(b, &r), 0u) << lastMessage();
  // The same array, not a copy: the restore brings back the sharing between rule and network.
  EXPECT_EQ(r->network, r->rules[0]->nodes);
  EXPECT_EQ(r->networkCount, 5u);
  EXPECT_EQ(archive(r), b);
  close(r);
  g->network = nullptr;  // the rule's body goes with the rule
  g->networkCount = 0;
}

// Only the stored root rule's body is the network: a buffer that gives the
// network flag to any other rule restores without it (compiling it would
// take that rule's body for a network being built).
TEST_F(BnfRoundTripTest, TheNetworkFlagBelongsToTheRootRule) {
  g->rules[1]->flags |= kGrmRuleIsNetwork;
  const Bytes flagged = archive(g);
  // The flag is needed only in the bytes. It is taken back at once because g still owns a network
  // apart from this rule when it is closed.
  g->rules[1]->flags &= ~kGrmRuleIsNetwork;
  GrmHandle* r = nullptr;
  // Options of 0 compile the grammar, the step in which a wrongly kept flag would matter.
  ASSERT_EQ(restore(flagged, &r, 0), 0u);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rules[1]->flags & kGrmRuleIsNetwork, 0u);
  close(r);
}

TEST_F(BnfRoundTripTest, OtherOrderAndOtherEncodingsAreRefused) {
  const Bytes host = archive(g);
  const Bytes swapped = archive(g, kBnfSwappedOrder);
  ASSERT_EQ(swapped.size(), host.size());
  EXPECT_EQ(swapped[0], 0x10);
  EXPECT_EQ(swapped[1], 0x02);
  EXPECT_EQ(__builtin_bswap32(wordAt(swapped, 4)), swapped.size());
  EXPECT_EQ(archive(g, kBnfSwappedOrder | kBnfHostOrder), host);  // host order wins
  // Kind-2 data is swapped in 16-bit units: the boundary record "##bound".
  const auto holds = [](const Bytes& b, const char* text) {
    return std::search(b.begin(), b.end(), text, text + 7) != b.end();
  };
  EXPECT_TRUE(holds(host, "##bound"));
  EXPECT_TRUE(holds(swapped, "##obnud"));
  const size_t before = liveBlocks();
  GrmHandle* r = nullptr;
  EXPECT_EQ(restore(swapped, &r), 0x8210b452u);
  EXPECT_EQ(lastMessage(), "Specified buffer is not of type \"QX BIN\".");
  // These archives carry the right mark and get as far as the encoding check, so the result word
  // is the same as before but the message differs.
  for (uint32_t encoding : {uint32_t(kBnfUtf8), uint32_t(kBnfUtf32)}) {
    EXPECT_EQ(restore(archive(g, encoding), &r), 0x8210b452u);
    EXPECT_EQ(lastMessage(),
              "The grammar is a valid binary grammar, but contains strings with a incompatible encoding");
  }
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(BnfRoundTripTest, ANotModifiableGrammarStaysSo) {
  g->options |= kGrmNotModifiable;
  const Bytes b = archive(g);
  // The word at offset 12 is 1 for a modifiable grammar; 0 makes the restored one refuse new
  // rules.
  EXPECT_EQ(wordAt(b, 12), 0u);
  GrmHandle* r = nullptr;
  ASSERT_EQ(restore(b, &r), 0u);
  EXPECT_EQ(define(r, u"<New>", u"n"), 0x8210b461u);
  close(r);
}

TEST_F(BnfRoundTripTest, EveryFailedAllocationOfARestoreIsCleanedUp) {
  // Archiving happens outside the callback, so that the allocations made to fail belong to the
  // restore alone.
  const Bytes b = archive(g);
  expectEachFailedAllocationCleanedUp([&](GrmHandle** r) { return restore(b, r); }, 500);
}

TEST_F(BnfRoundTripTest, AShortBufferEndsTheArchive) {
  uint32_t size = 0;
  ASSERT_EQ(GrmArchive(g, &bnf, nullptr, &size, 0), 0u);
  // The vector really is one byte short, so a write past the given size would leave its storage.
  Bytes b(size - 1);
  uint32_t given = size - 1;
  EXPECT_EQ(GrmArchive(g, &bnf, b.data(), &given, 0), qx::result(0x8010A009));
  // A null grammar gets a different word at each level: one from GrmArchive, another from the
  // parser when it is called directly.
  EXPECT_EQ(GrmArchive(nullptr, &bnf, nullptr, &size, 0), qx::result(0x8210a006));
  EXPECT_EQ(BnfParser_Archive(&bnf, nullptr, nullptr, &size, 0), qx::result(0x8240a006));
}

}  // namespace
}  // namespace qtest

#endif  // !QX_EDITION_CE5
