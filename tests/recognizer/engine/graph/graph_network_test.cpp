// The graph network: built over the unit graph and the grammar graph a
// context carries, refused without them, released without a trace, and the
// accuracy target its unit graph suggests.
#include "recognizer/engine/graph/graph_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/networks/network_setup.h"
#include "tests/recognizer/engine/networks/net_fixture.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/graph_image_writers.h"
#include "tools/fixtures/langdata_writer.h"

namespace {

using fixtures::UnitGraphNodeDesc;

constexpr uint32_t kQ1 = 10865, kQ9 = 53674, kQ11 = 65536, kQ12 = 65536;

class GraphNetworkTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    block = fixtures::writeLangData(nettest::language());
    in.heap = heap;
    in.mode = kAsrModeGraph;
    in.activationPenalty = -700;
    in.langData = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(in.langData, nullptr);
    ASSERT_EQ(seqtab_Create(heap, in.langData, 0, 0, 200, &table), 0u);
    // Literal labels whose sequences hold 1 to 12 states.
    for (uint16_t n = 1; n <= 12; ++n) {
      const std::vector<uint16_t> states(n, 5);
      ASSERT_EQ(seqtab_InternLiteral(table, states.data(), n, &len[n]), 0u);
    }
    // Three nodes in a chain: start 0, end 2.
    fixtures::GrammarGraphDesc d;
    d.nodes.resize(3);
    d.nodes[0].successors = std::vector<uint32_t>{1};
    d.nodes[1].successors = std::vector<uint32_t>{2};
    d.end = 2;
    const std::vector<uint8_t> g = fixtures::writeGrammarGraph(d);
    ASSERT_EQ(grgraph_Load(heap, g.data(), g.size(), &grammar), 0u);
  }
  void TearDown() override {
    asrspill_ReleaseNetworks(&in);
    ugraph_Destroy(units);
    grgraph_Destroy(grammar);
    seqtab_Destroy(table);
    langdata_Close(heap, in.langData);
    TosTest::TearDown();
  }
  static UnitGraphNodeDesc leaf(uint16_t label) { return {label, true, {}}; }
  void loadUnits(const UnitGraphNodeDesc& root, uint16_t variant = 0) {
    ugraph_Destroy(units);
    units = nullptr;
    const std::vector<uint8_t> image = fixtures::writeUnitGraph({variant, 3, 3, false, root});
    ASSERT_EQ(ugraph_Load(heap, image.data(), image.size(), table, &units), 0u);
  }
  CtxContextHandle contextWith(UnitGraph* u, GrammarGraph* g) const {
    CtxContextHandle c{};
    c.settings[kGraphSettingUnitGraph] = reinterpret_cast<uintptr_t>(u);
    c.settings[kGraphSettingGrammarGraph] = reinterpret_cast<uintptr_t>(g);
    return c;
  }

  RecognizerInstance in{};
  std::vector<uint8_t> block;
  UnitSeqTable* table = nullptr;
  uint16_t len[13] = {};  // len[n]: a label of n states
  UnitGraph* units = nullptr;
  GrammarGraph* grammar = nullptr;
};

TEST_F(GraphNetworkTest, BuildsOverTheContextsGraphsAndReleasesEverything) {
  loadUnits({len[1], false, {leaf(len[2]), leaf(len[3])}});
  const size_t before = blocks();
  const CtxContextHandle context = contextWith(units, grammar);
  ASSERT_EQ(asrspill_BuildGraphNetwork(&in, &context), 0u);
  const Decoder6Network* net = in.graphNetwork;
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->unitGraph, units);
  EXPECT_EQ(net->grammar, grammar);
  EXPECT_EQ(net->activationPenalty, -700);
  ASSERT_NE(net->ring, nullptr);
  EXPECT_EQ(net->ring->payloadSize, kBtWordEndPayload);
  EXPECT_EQ(btring_Count(net->ring), 0u);
  ASSERT_NE(net->history, nullptr);
  EXPECT_EQ(net->history->context, grammar);
  EXPECT_EQ(net->history->k, kWordHistDefaultK);
  EXPECT_NE(net->nodes, nullptr);
  EXPECT_EQ(in.system.outOfMemory, 0);

  // The release frees the network's own parts and leaves the graphs alone.
  asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(in.graphNetwork, nullptr);
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(units->root->count & kUgChildMask, 2u);
  EXPECT_EQ(grgraph_NodeCount(grammar), 3u);
}

TEST_F(GraphNetworkTest, ContextsWithoutUsableGraphsAreRefused) {
  loadUnits({len[1], false, {leaf(len[2])}});
  UnitGraph rootless = *units;
  rootless.root = nullptr;
  UnitGraph tableless = *units;
  tableless.table = nullptr;
  GrammarGraph startless = *grammar;
  startless.start = nullptr;
  const struct {
    const char* what;
    UnitGraph* units;
    GrammarGraph* grammar;
  } cases[] = {
      {"no setting words", nullptr, nullptr},
      {"no unit graph", nullptr, grammar},
      {"no grammar graph", units, nullptr},
      {"unit graph without root", &rootless, grammar},
      {"unit graph without labels", &tableless, grammar},
      {"grammar graph without start", units, &startless},
  };
  const size_t before = blocks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CtxContextHandle context = contextWith(c.units, c.grammar);
    EXPECT_EQ(asrspill_BuildGraphNetwork(&in, &context), 1u);
    EXPECT_EQ(in.graphNetwork, nullptr);
    EXPECT_EQ(in.system.outOfMemory, 0);  // reported as a refused context, not as lack of memory
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_EQ(asrspill_BuildGraphNetwork(&in, nullptr), 1u);
  EXPECT_EQ(asrspill_EstimateGraphAccuracy(&in), 135u);  // no network: nothing to read
}

// Every allocation of the build fails in turn: 1 with the out-of-memory
// flag, and nothing is left behind.
TEST_F(GraphNetworkTest, AllocationFailuresInTurn) {
  loadUnits({len[1], false, {leaf(len[2])}});
  const CtxContextHandle context = contextWith(units, grammar);
  const size_t before = blocks();
  int failures = 0;
  for (int nth = 1;; ++nth) {
    in.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const uint32_t r = asrspill_BuildGraphNetwork(&in, &context);
    plat::faults::reset();
    if (r == 0) break;
    SCOPED_TRACE(nth);
    ++failures;
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(in.system.outOfMemory, 1);
    EXPECT_EQ(in.graphNetwork, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_GE(failures, 4);  // the three structures and the record
  asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(blocks(), before);
}

TEST_F(GraphNetworkTest, AccuracyTargetFollowsTheWidestBranchings) {
  // weight(n, r) = Q[r] + the children's weights at r - len(n) while that is
  // 1 or more; the scan weighs every node with 5 x children above half the
  // widest branching met on its way down, at r = 12.
  const struct {
    const char* what;
    UnitGraphNodeDesc root;
    uint16_t variant;
    uint32_t best;  // the largest weight of the scan, by hand
  } cases[] = {
      // root(1) -> A(2) -> {B(3), C(1)}, D(1), E(3): the root's weight
      // Q12 + (Q11 + 2 x Q9) + Q11 + Q11 beats A's Q12 + 2 x Q10.
      {"branching at the root",
       {len[1], false, {{len[2], true, {leaf(len[3]), leaf(len[1])}}, leaf(len[1]), leaf(len[3])}},
       0,
       kQ12 + (kQ11 + 2 * kQ9) + kQ11 + kQ11},
      {"the same in variant 1", {len[1], false, {{len[2], true, {leaf(len[3]), leaf(len[1])}}, leaf(len[1]), leaf(len[3])}},
       1, kQ12 + (kQ11 + 2 * kQ9) + kQ11 + kQ11},
      // A root label of 12 states ends the horizon at once.
      {"label as long as the horizon", {len[12], false, {leaf(len[1]), leaf(len[1])}}, 0, kQ12},
      // root(10) -> X(11) -> 7 leaves: the root weighs Q12 + Q2; X, the
      // wider branching below it, weighs Q12 + 7 x Q1 and wins.
      {"wider branching further down",
       {len[10], false, {{len[11], false, std::vector<UnitGraphNodeDesc>(7, leaf(len[1]))}}},
       2,
       kQ12 + 7 * kQ1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    loadUnits(c.root, c.variant);
    asrspill_ReleaseNetworks(&in);
    const CtxContextHandle context = contextWith(units, grammar);
    ASSERT_EQ(asrspill_BuildGraphNetwork(&in, &context), 0u);
    EXPECT_EQ(asrspill_GraphWeightScan(units, units->root, 0, 0), c.best);
    uint32_t expected = c.best / 65536 + 135;
    if (c.variant == 1 || c.variant == 2) expected += expected / 2;
    EXPECT_EQ(asrspill_EstimateGraphAccuracy(&in), expected);
  }
}

TEST_F(GraphNetworkTest, NodesHeldByTheDecoderAreFollowedThroughItsRecord) {
  loadUnits({len[1], false, {{len[1], false, {leaf(len[1]), leaf(len[1])}}}});
  UnitNode* held = asrspill_GraphChildren(units->root);
  ASSERT_NE(held, nullptr);
  UnitNode* children = asrspill_GraphChildren(held);
  void* record[4] = {nullptr, nullptr, nullptr, children};
  const UnitNode saved = *held;
  held->pointer = record;
  held->label |= kGraphLabelAttached;
  EXPECT_EQ(asrspill_GraphChildren(held), children);
  // The attached bit is not part of the label: the weight is unchanged.
  EXPECT_EQ(asrspill_GraphSubtreeWeight(units, units->root, 12), kQ12 + kQ11 + 2 * 65536u);
  *held = saved;
}

}  // namespace
