// The second-pass word network of the graph search, built from the graph
// decoder's N-best paths over a hand-built unit graph and grammar graph:
// each path closed by the end word, words copied per pair of neighbours and
// expanded whole in their context, the start word again between words;
// the refusals; and a word's units read back from the unit graph.
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/graph/nbest.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/second_pass.h"
#include "tests/recognizer/engine/networks/net_fixture.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/langdata_writer.h"

namespace {

using U16 = std::vector<uint16_t>;
using U32 = std::vector<uint32_t>;

constexpr uint16_t kA = 0, kB = 1, kNeutral = 3;
constexpr int16_t kPenalty = -7;

class SecondPassGraphTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    in.heap = heap;
    in.magic = kAsrInstanceMagic;
    in.mode = kAsrModeGraph;
    in.activationPenalty = kPenalty;
    block = fixtures::writeLangData(nettest::language());
    in.langData = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(in.langData, nullptr);
    ASSERT_EQ(seqtab_Create(heap, in.langData, 0, 0, 200, &table), 0u);
    ASSERT_EQ(ugraph_Create(heap, 0, table, kNeutral, kNeutral, kNeutral, &units), 0u);
    ASSERT_EQ(grgraph_Create(heap, &grammar), 0u);
    // Grammar nodes 0 the start, 1 the end, then the words of the test.
    grgraph_SetStart(grammar, node());
    grgraph_SetEnd(grammar, node());
    ASSERT_NE(grammar->end, nullptr);
    network.unitGraph = units;
    network.grammar = grammar;
    in.graphNetwork = &network;
    ASSERT_EQ(pathlist_Create(heap, 4, &paths), 0);
  }
  void TearDown() override {
    asrspill_ReleaseSecondPass(&in);
    pathlist_Destroy(paths);
    grgraph_Destroy(grammar);
    ugraph_Destroy(units);
    seqtab_Destroy(table);
    langdata_Close(heap, in.langData);
    TosTest::TearDown();
  }
  GrammarNode* node() {
    GrammarNode* n = nullptr;
    EXPECT_EQ(grgraph_NewNode(grammar, &n), 0u);
    return n;
  }
  // The unit-graph node that ends the units, added below the root.
  UnitNode* spell(const U16& u, uint32_t kind = kUgKindPhonetic) {
    UnitNode* last = nullptr;
    EXPECT_EQ(ugraph_AddUnits(units, u.data(), uint32_t(u.size()), kind, nullptr, &last), 0u);
    EXPECT_EQ(ugraph_SetWordEndSimple(units, last, 0), 0u);
    return last;
  }
  // Gives the node one pronunciation per unit string. The unit graph's
  // child arrays move as words are added, so the nodes are looked up again
  // once every word is in (adding a word again adds nothing).
  GrammarNode* pronounce(GrammarNode* n, const std::vector<U16>& prons) {
    EXPECT_EQ(grgraph_GrowSequence(grammar, n, uint32_t(prons.size())), 0u);
    for (const U16& p : prons) spell(p);
    pending.push_back({n, prons});
    return n;
  }
  void resolve() {
    for (const auto& [n, prons] : pending) {
      for (size_t k = 0; k < prons.size(); ++k) grgraph_Sequence(n)->items[k] = spell(prons[k]);
    }
    pending.clear();
  }
  void addPath(const std::vector<GrammarNode*>& words) {
    NBestPath* p = nullptr;
    ASSERT_EQ(pathlist_NewPath(paths, uint16_t(words.size()), &p), 0);
    p->wordCount = uint16_t(words.size());
    for (size_t w = 0; w < words.size(); ++w) p->words[w].reference = reinterpret_cast<uintptr_t>(words[w]);
  }
  uint32_t build() {
    resolve();
    in.secondPassResult = paths;
    return asrspill_BuildSecondPassGraph(&in);
  }
  U16 entryStates(uint32_t j) const {
    const WordNetwork* n = in.secondPassNetwork;
    return U16(n->elements + n->pronunciations[n->entryCount + 1 + j],
               n->elements + n->pronunciations[n->entryCount + 2 + j]);
  }
  GrammarNode* start() const { return grammar->start; }

  RecognizerInstance in{};
  std::vector<uint8_t> block;
  UnitSeqTable* table = nullptr;
  UnitGraph* units = nullptr;
  GrammarGraph* grammar = nullptr;
  Decoder6Network network{};
  NBestPathList* paths = nullptr;
  std::vector<std::pair<GrammarNode*, std::vector<U16>>> pending;
};

// Unit a asks about its left neighbour (10 when it is a, else 11) and its
// right one (12 12 when it is a, else 13); b gives 20 at a word start, else
// 21 at a word end.
TEST_F(SecondPassGraphTest, AWordOfTwoPronunciationsBetweenStartAndEnd) {
  pronounce(start(), {{kA}});
  GrammarNode* word = pronounce(node(), {{kB}, {kA, kB}});
  addPath({start(), word});
  ASSERT_EQ(build(), 0u);
  const WordNetwork* n = in.secondPassNetwork;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, kWordNetSecondPass);
  // The start | the word's second and first pronunciation (newest link
  // first) | the end word once behind each of them.
  ASSERT_EQ(n->entryCount, 5u);
  EXPECT_EQ(U32(in.secondPassEntryMap, in.secondPassEntryMap + 5), (U32{0, 2, 2, 1, 1}));
  EXPECT_EQ(U32(n->successors, n->successors + 10), (U32{6, 8, 9, 10, 10, 10, 2, 1, 3, 4}));
  EXPECT_EQ(U16(n->entryFlags, n->entryFlags + 5), (U16{1, 0x80, 0x80, 2, 2}));
  EXPECT_EQ(U16(n->penalties, n->penalties + 5), (U16{0, uint16_t(kPenalty), uint16_t(kPenalty), 0, 0}));
  // The root's successor has left context unit 0 (a); the end word, spoken
  // as the start word, follows b.
  EXPECT_EQ(entryStates(0), (U16{10 * 4, 12 * 4, 12 * 4 + 1, 0, 0}));
  EXPECT_EQ(entryStates(1), (U16{20 * 4 + 1, 1, 0}));
  EXPECT_EQ(entryStates(2), (U16{10 * 4, 13 * 4, 21 * 4 + 1, 2, 0}));
  EXPECT_EQ(entryStates(3), (U16{11 * 4, 12 * 4, 12 * 4 + 1, 3, 0}));
  EXPECT_EQ(entryStates(4), (U16{11 * 4, 12 * 4, 12 * 4 + 1, 4, 0}));
  EXPECT_EQ(in.decoderConfig.oneStepTarget, asrspill_EstimateSecondPassAccuracy(&in, 1));
}

TEST_F(SecondPassGraphTest, SharedPrefixesBranchAndTheStartWordComesAgain) {
  pronounce(start(), {{kA}});
  GrammarNode* x = pronounce(node(), {{kB}});
  GrammarNode* y = pronounce(node(), {{kA, kB}});
  addPath({start(), x});
  addPath({start(), x, y});
  ASSERT_EQ(build(), 0u);
  const WordNetwork* n = in.secondPassNetwork;
  // start | x for each of its successors (the start again, y, the end) |
  // the end | y once per predecessor (x, the repeated start) | the end |
  // the repeated start.
  ASSERT_EQ(n->entryCount, 9u);
  EXPECT_EQ(U32(in.secondPassEntryMap, in.secondPassEntryMap + 9), (U32{0, 2, 2, 2, 1, 3, 3, 1, 0}));
  EXPECT_EQ(U32(n->successors, n->successors + 19),
            (U32{10, 13, 14, 15, 16, 16, 17, 18, 18, 19, 1, 2, 3, 8, 5, 4, 7, 7, 6}));
  // The repeated start is neither a start entry nor activatable.
  EXPECT_EQ(U16(n->entryFlags, n->entryFlags + 9), (U16{1, 0x80, 0x80, 0x80, 2, 0x80, 0x80, 2, 0}));
  // The repeated start follows x (b) and precedes y (a b).
  EXPECT_EQ(entryStates(8), (U16{11 * 4, 12 * 4, 12 * 4 + 1, 8, 0}));
}

TEST_F(SecondPassGraphTest, PathsTheNetworkCannotTakeBuildNothing) {
  GrammarNode* word = pronounce(node(), {{kB}});
  GrammarNode* silent = node();
  GrammarGraph* other = nullptr;
  ASSERT_EQ(grgraph_Create(heap, &other), 0u);
  GrammarNode* stranger = nullptr;
  ASSERT_EQ(grgraph_NewNode(other, &stranger), 0u);
  // The start node has no pronunciation yet: the closing word has none.
  addPath({start(), word});
  EXPECT_EQ(build(), 1u);
  pronounce(start(), {{kA}});
  const struct {
    const char* what;
    std::vector<GrammarNode*> words;
  } cases[] = {
      {"a word without pronunciation", {start(), silent}},
      {"a node of another grammar", {start(), stranger}},
      {"no word at all", {nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pathlist_Destroy(paths);
    ASSERT_EQ(pathlist_Create(heap, 4, &paths), 0);
    addPath(c.words);
    EXPECT_EQ(build(), 1u);
    EXPECT_EQ(in.secondPassNetwork, nullptr);
    EXPECT_EQ(in.secondPassEntryMap, nullptr);
    EXPECT_EQ(in.system.outOfMemory, 0);
  }
  pathlist_Destroy(paths);
  ASSERT_EQ(pathlist_Create(heap, 4, &paths), 0);
  EXPECT_EQ(build(), 1u);  // no path
  addPath({start(), word});
  in.graphNetwork = nullptr;
  EXPECT_EQ(build(), 1u);
  network.unitGraph = nullptr;
  in.graphNetwork = &network;
  EXPECT_EQ(build(), 1u);
  grgraph_Destroy(other);
}

TEST_F(SecondPassGraphTest, EveryAllocationFailureReleasesThePartialNetwork) {
  pronounce(start(), {{kA}});
  GrammarNode* x = pronounce(node(), {{kB}, {kA, kB}});
  addPath({start(), x, x});
  resolve();
  in.secondPassResult = paths;
  const size_t before = blocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 100);
    in.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const uint32_t status = asrspill_BuildSecondPassGraph(&in);
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(in.system.outOfMemory, 1);
    EXPECT_EQ(in.secondPassNetwork, nullptr);
    // The unit graph may keep its scratch buffer; nothing else stays.
    EXPECT_LE(blocks(), before + 1);
  }
}

TEST_F(SecondPassGraphTest, WordUnitsReadBackToTheWordStart) {
  const uint16_t* u = nullptr;
  uint32_t count = 0, kind = 0;
  spell({kA, kB});
  spell({kA, kB, kB});
  spell({5, 6, 7, 8, 9, 10, 11}, 2);
  const UnitNode* ab = spell({kA, kB, kB});
  ASSERT_EQ(asrspill_GraphWordUnits(units, ab, &u, &count, &kind), 0u);
  EXPECT_EQ(kind, kGraphWordPhonemes);
  EXPECT_EQ(U16(u, u + count), (U16{kA, kB, kB}));
  // Literal states, two to a node: more states than the graph has levels.
  const UnitNode* literal = spell({5, 6, 7, 8, 9, 10, 11}, 2);
  ASSERT_EQ(asrspill_GraphWordUnits(units, literal, &u, &count, &kind), 0u);
  EXPECT_EQ(kind, kGraphWordStates);
  EXPECT_EQ(U16(u, u + count), (U16{5, 6, 7, 8, 9, 10, 11}));
  // A walk that reaches the root without a word start is refused.
  UnitNode orphan = *ab;
  orphan.parent = units->root;
  orphan.count = 0;
  EXPECT_EQ(asrspill_GraphWordUnits(units, &orphan, &u, &count, &kind), 1u);
  EXPECT_EQ(asrspill_GraphWordUnits(units, units->root, &u, &count, &kind), 1u);
  UnitNode unknown = *ab;
  unknown.label = 0x7FFF;
  EXPECT_EQ(asrspill_GraphWordUnits(units, &unknown, &u, &count, &kind), 1u);
}

}  // namespace
