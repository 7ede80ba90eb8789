// Prefix-tree networks built from fixture images: the shape of word lists,
// homophones, paths of several words and the path-length limit, the unit
// contexts of the variants, activation lists and dead entries, the active
// entries, the accuracy target, and every allocation failure of the build.
#include "recognizer/engine/networks/tree_network.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/networks/network_setup.h"
#include "tests/recognizer/engine/networks/tree_fixture.h"

namespace {

using U32 = std::vector<uint32_t>;
using Words = std::vector<std::vector<std::vector<uint16_t>>>;
using treetest::TreeTest;

constexpr uint8_t kA = 0, kB = 1, kNeutral = 3, kPause = 0;
constexpr QxResult kInvalidKey = qx::result(0x80002007);

// start (0) -> A "a b" (2) -> B "b" (3) -> end (1).
fixtures::ContextImageDesc twoWordPath() {
  fixtures::ContextImageDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.entries = {{1, {}, {2}}, {2, {}, {}}, {0, {{1, kA, kB}}, {3}}, {0, {{1, kB}}, {1}}};
  return d;
}

// A variant-0 tree of the image on a table of its own (freed by the caller).
QxResult treeOf(HeapHandle heap, const LangData* ld, std::vector<uint8_t>& image, uint32_t maxPath,
                UnitSeqTable** table, PrefixTree** out) {
  EXPECT_EQ(seqtab_Create(heap, ld, kSeqKeyTagZero, 0, 200, table), 0u);
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = image.data();
  return asrspill_TreeBuild(heap, 0, *table, &a, nullptr, 0, maxPath, kPause, kNeutral, out);
}

TEST_F(TreeTest, WordListWithHomophones) {
  // Words 2 "a b", 3 "a b" (a homophone of 2), 4 "b", 5 "a b" and "b a".
  build(fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA, kB}}, {{kA, kB}}, {{kB}}, {{kA, kB}, {kB, kA}}}));
  ASSERT_NE(in.treeNetwork, nullptr);
  const std::string ab0 = key(kPause, kA, kB, 1), ab1 = key(kA, kB, kPause, 2);
  const std::string b = key(kPause, kB, kPause, 3), ba0 = key(kPause, kB, kA, 1), ba1 = key(kB, kA, kPause, 2);
  const std::string leaf = key(kPause, kPause, kPause, 0);
  // "b" alone and "b" before "a" expand to the same states: one node.
  EXPECT_EQ(b, ba0);
  EXPECT_EQ(shape(), leaf + "[" + ab0 + "[" + ab1 + "[" + leaf + ":2 " + leaf + ":3 " + leaf + ":5]] " + b + "[" +
                         leaf + ":4 " + ba1 + "[" + leaf + ":5]]]");
  EXPECT_EQ(tree()->rootLabel, prefixtree_Label(tree(), prefixtree_Root(tree())));
  EXPECT_EQ(tree()->wordEndCount, 0u);
  EXPECT_EQ(in.wordEnds, tree()->wordEnds);
  EXPECT_EQ(in.treeNetwork->table, tree()->table);
  EXPECT_EQ(in.treeNetwork->treeNotOwned | in.treeNetwork->tableNotOwned, 0u);

  uint32_t* list = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(asrspill_TreeGetActivation(&in, &list, &count), 0u);
  EXPECT_EQ(U32(list, list + count), (U32{0, 1, 2, 3, 4, 5}));
  heap_Free(heap, list);
}

TEST_F(TreeTest, PathsOfTwoWordsAndTheLengthLimit) {
  in.maxPathLength = 1;
  std::vector<uint8_t> image = fixtures::writeContextImage(twoWordPath());
  ContextImageAccessor a = accessorOf(image);
  UnitSeqTable* table = nullptr;
  PrefixTree* t = nullptr;
  EXPECT_EQ(treeOf(heap, in.langData, image, 1, &table, &t), kTreePathTooLong);
  EXPECT_EQ(t, nullptr);
  seqtab_Destroy(table);
  EXPECT_EQ(asrspill_BuildTreeNetwork(&in, &a, nullptr, 0), 1u);
  EXPECT_EQ(in.treeNetwork, nullptr);
  EXPECT_EQ(in.system.outOfMemory, 0);

  in.maxPathLength = 2;
  ASSERT_EQ(asrspill_BuildTreeNetwork(&in, &a, nullptr, 0), 0u);
  const std::string sep = key(kPause, kPause, kPause, 0);
  EXPECT_EQ(shape(), sep + "[" + key(kPause, kA, kB, 1) + "[" + key(kA, kB, kPause, 2) + "[" + sep + "[" +
                         key(kPause, kB, kPause, 3) + "[" + sep + ":-2]]]]]");
  ASSERT_EQ(tree()->wordEndCount, 2u);
  EXPECT_EQ(tree()->wordEnds[0].word, 2u);
  EXPECT_EQ(tree()->wordEnds[0].previous, -1);
  EXPECT_EQ(tree()->wordEnds[1].word, 3u);
  EXPECT_EQ(tree()->wordEnds[1].previous, 0);
  EXPECT_EQ(tree()->maxPathLength, 2u);

  // A word that may follow itself, with a limit the tree cannot reach: the
  // build stops at the deepest tree the walks over it take, as too long a path.
  fixtures::ContextImageDesc loop = twoWordPath();
  loop.entries[2].successors = {2, 1};
  image = fixtures::writeContextImage(loop);
  PrefixTree* deep = nullptr;
  EXPECT_EQ(treeOf(heap, in.langData, image, 1000000, &table, &deep), kTreePathTooLong);
  EXPECT_EQ(deep, nullptr);
  seqtab_Destroy(table);
}

// A compiled context's start and end entries carry the pause: the root
// stands for the start's, a leaf for the end's. Reaching the end entry ends
// a one-word path at any path length, as an end entry without items does.
TEST_F(TreeTest, AnEndEntryWithThePauseEndsAPath) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint16_t>> endItems;
    uint32_t maxPath;
  };
  const Case cases[] = {
      {"an end without items, one word", {}, 1},
      {"an end with the pause, one word", {{1, kPause}}, 1},
      {"an end with the pause, two words", {{1, kPause}}, 2},
      {"an end with the pause and a second pronunciation", {{1, kPause}, {1, kB}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in.maxPathLength = c.maxPath;
    fixtures::ContextImageDesc d = fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA, kB}}, {{kB}}});
    d.entries[0].items = {{1, kPause}};
    d.entries[1].items = c.endItems;
    EXPECT_EQ(build(d), 0u);
    if (!tree()) continue;
    const std::string leaf = key(kPause, kPause, kPause, 0);
    EXPECT_EQ(shape(), leaf + "[" + key(kPause, kA, kB, 1) + "[" + key(kA, kB, kPause, 2) + "[" + leaf + ":2]] " +
                           key(kPause, kB, kPause, 3) + "[" + leaf + ":3]]");
    EXPECT_EQ(tree()->wordEndCount, 0u);
    asrspill_ReleaseNetworks(&in);
  }
}

// The contexts of a word's phonemes by variant, and literal items in groups of two.
TEST_F(TreeTest, UnitContextsOfTheVariants) {
  struct Case {
    uint32_t variant;
    std::vector<UnitKey> keys;
  };
  const Case cases[] = {
      {0, {{kPause, kA, kB, 1}, {kA, kB, kB, 0}, {kB, kB, kPause, 2}}},
      {1, {{kPause, kA, kNeutral, 1}, {kNeutral, kB, kNeutral, 0}, {kNeutral, kB, kPause, 2}}},
      {2, {{kPause, kA, kB, 1}, {kNeutral, kB, kNeutral, 0}, {kNeutral, kB, kPause, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    in.treeVariant = c.variant;
    build(fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA, kB, kB}}}));
    ASSERT_NE(in.treeNetwork, nullptr);
    const uint32_t flags[] = {8, 11, 10};
    EXPECT_EQ(tree()->table->flags, flags[c.variant]);
    std::string expected = key(kPause, kPause, kPause, 0) + "[";
    for (const UnitKey& k : c.keys) expected += key(k.left, k.centre, k.right, k.position) + "[";
    EXPECT_EQ(shape(), expected + key(kPause, kPause, kPause, 0) + ":2]]]]");
    asrspill_ReleaseNetworks(&in);
  }
  in.treeVariant = 0;
  fixtures::ContextImageDesc d = fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA}}});
  d.entries[2].items = {{2, 7, 8, 9}};  // literal states
  d.entries[0].successors = {2, 1};     // the start may also end at once
  d.entries[0].flags = 1;
  d.entries[2].flags = 0;
  d.entries.insert(d.entries.begin() + 2, fixtures::ContextEntry{0, {{1, kA}}, {1}});
  d.entries[0].successors = {3, 1};
  build(d);
  ASSERT_NE(in.treeNetwork, nullptr);
  const uint16_t g78[] = {7, 8}, g9[] = {9};
  uint16_t id78 = 0, id9 = 0;
  ASSERT_EQ(seqtab_InternLiteral(tree()->table, g78, 2, &id78), 0u);
  ASSERT_EQ(seqtab_InternLiteral(tree()->table, g9, 1, &id9), 0u);
  const std::string sep = key(kPause, kPause, kPause, 0);
  // A terminal entry right after the start makes a word-end entry of the start.
  EXPECT_EQ(shape(), sep + "[" + std::to_string(id78) + "[" + std::to_string(id9) + "[" + sep + ":3]] " + sep + ":-1]");
}

TEST_F(TreeTest, RefusedContexts) {
  fixtures::ContextImageDesc wide = fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA, 256}}});
  std::vector<uint8_t> image = fixtures::writeContextImage(wide);
  UnitSeqTable* table = nullptr;
  PrefixTree* t = nullptr;
  EXPECT_EQ(treeOf(heap, in.langData, image, 1, &table, &t), kInvalidKey);
  seqtab_Destroy(table);

  struct Case {
    const char* what;
    std::vector<uint16_t> firstItem;
    uint32_t ends;
  };
  const Case cases[] = {
      {"a unit above 255", {1, kA, 256}, 0},
      {"a literal state beyond the model's", {2, 23}, kTreeBadEnds},
      {"a literal first item", {2, 7}, kTreeBadEnds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::ContextImageDesc d = fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA}}, {{kB}}});
    d.entries[2].items = {c.firstItem};
    image = fixtures::writeContextImage(d);
    ContextImageAccessor a = accessorOf(image);
    EXPECT_EQ(asrspill_CheckTreeEnds(&a, 0, 1), c.ends);
    EXPECT_EQ(asrspill_BuildTreeNetwork(&in, &a, nullptr, 0), 1u);
    EXPECT_EQ(in.treeNetwork, nullptr);
    EXPECT_EQ(in.system.outOfMemory, 0);
  }
}

TEST_F(TreeTest, ActivationLists) {
  // Words 2-5 activatable; word 5 has two pronunciations.
  std::vector<uint8_t> image = fixtures::writeContextImage(fixtures::wordList(
      fixtures::languageBlock("ENU test"), Words{{{kA}}, {{kB}}, {{kA, kA}}, {{kB, kB}, {kA, kB}}}));
  ContextImageAccessor a = accessorOf(image);
  context.image = image.data();
  const uint32_t list[] = {3, 5, 99};
  ASSERT_EQ(asrspill_BuildTreeNetwork(&in, &a, list, 3), 0u);
  const std::string sep = key(kPause, kPause, kPause, 0);
  EXPECT_EQ(key(kPause, kB, kPause, 3), key(kPause, kB, kB, 1));
  EXPECT_EQ(shape(), sep + "[" + key(kPause, kB, kPause, 3) + "[" + sep + ":3 " + key(kB, kB, kPause, 2) + "[" +
                         sep + ":5]] " + key(kPause, kA, kB, 1) + "[" +
                         key(kA, kB, kPause, 2) + "[" + sep + ":5]]]");
  uint32_t* active = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(asrspill_TreeGetActivation(&in, &active, &count), 0u);
  EXPECT_EQ(U32(active, active + count), (U32{0, 1, 3, 5}));
  heap_Free(heap, active);
  asrspill_ReleaseNetworks(&in);

  // Reduced: only entries 0 and 1 (and the fixed ones) are active, so the
  // root has no children and the active entries are the fixed ones.
  in.reduceNextActivation = 1;
  ASSERT_EQ(asrspill_BuildTreeNetwork(&in, &a, nullptr, 0), 0u);
  EXPECT_EQ(in.reduceNextActivation, 0);
  EXPECT_EQ(prefixtree_ChildCount(tree(), prefixtree_Root(tree())), 0u);
  ASSERT_EQ(asrspill_TreeGetActivation(&in, &active, &count), 0u);
  EXPECT_EQ(U32(active, active + count), (U32{0, 1}));
  heap_Free(heap, active);
  // A prebuilt tree refuses activation; without a tree there is nothing to ask.
  in.treeVariant = kTreeVariantPrebuilt;
  EXPECT_EQ(asrspill_TreeSetActivation(&in, list, 1), 9u);
  in.treeVariant = 0;
  asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(asrspill_TreeGetActivation(&in, &active, &count), kTreeNoTree);
  EXPECT_EQ(asrspill_TreeSetActivation(&in, list, 1), kTreeNoTree);
}

// The owner's events around a rebuild: 41 lets the decoders go, 36 hands
// them the new network; a refused 36 leaves no network behind.
struct Posted {
  uint8_t event;
  TosArg data;
};
std::vector<Posted> posted;
int refuseNetwork = 0;
constexpr TosMessagePair kNoMessages[] = {{0, 0}};
constexpr TosTransition kRelease = {41, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kNetwork = {36, 0, kTosStay, 1, kNoMessages};
constexpr const TosTransition* kOwnerEvents[] = {&kRelease, &kNetwork, nullptr};
constexpr TosStateEntry kOnlyState[] = {{0, kOwnerEvents}, {0, nullptr}};
constexpr const TosStateEntry* kStates[] = {kOnlyState};
constexpr TosTableSet kSet{1, kStates};
constexpr TosStateTables kTables{1, &kSet};

TEST_F(TreeTest, SetActivationRebuildsBetweenTheDecoderEvents) {
  in.context = {&in.system, 0};
  auto action = [](uint8_t, TosSystem*, uint8_t, uint8_t event, TosArg data, TosArg) {
    posted.push_back({event, data});
    return event == 36 ? refuseNetwork : 0;
  };
  ASSERT_EQ(tos_SystemInit(&in.system, heap, &in.callbacks, nullptr, nullptr, nullptr, nullptr, nullptr,
                           [](HeapHandle) { return &kTables; }, nullptr, action, 0, 0),
            0);
  ASSERT_EQ(build(fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kA}}, {{kB}}, {{kA, kA}}})), 0u);
  posted.clear();
  const uint32_t list[] = {3};
  ASSERT_EQ(asrspill_TreeSetActivation(&in, list, 1), 0u);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].event, 41);
  EXPECT_EQ(posted[1].event, 36);
  EXPECT_EQ(posted[1].data, reinterpret_cast<TosArg>(in.treeNetwork));
  const std::string sep = key(kPause, kPause, kPause, 0);
  EXPECT_EQ(shape(), sep + "[" + key(kPause, kB, kPause, 3) + "[" + sep + ":3]]");
  // An empty list leaves only the fixed entries.
  ASSERT_EQ(asrspill_TreeSetActivation(&in, nullptr, 0), 0u);
  EXPECT_EQ(prefixtree_ChildCount(tree(), prefixtree_Root(tree())), 0u);

  // A refusal that records no error still fails.
  refuseNetwork = 1;
  EXPECT_EQ(asrspill_TreeSetActivation(&in, list, 1), 1u);
  refuseNetwork = 0;
  EXPECT_EQ(in.treeNetwork, nullptr);
  EXPECT_EQ(tos_SystemTerm(&in.system), 0);
}

// Successor tables with cycles: every walk ends, and an entry is kept
// exactly when it reaches an entry without successors.
TEST_F(TreeTest, DeadEntriesInCycles) {
  struct Case {
    const char* what;
    std::vector<U32> successors;
    uint8_t before;
    uint32_t live;
    uint8_t after;
  };
  const Case cases[] = {
      {"a dead cycle beside a live one", {{1, 4}, {2}, {1, 3}, {}, {5}, {4}}, 0xFC, 1, 0xF0},
      {"a cycle left through its start", {{1, 2}, {0}, {}}, 0xE0, 1, 0xE0},
      {"nothing but a cycle", {{1}, {0}}, 0xC0, 0, 0x00},
      {"an inactive way out", {{1}, {0, 2}, {}}, 0xC0, 0, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = uint32_t(c.successors.size());
    U32 table{n + 1};
    for (const U32& s : c.successors) table.push_back(table.back() + uint32_t(s.size()));
    for (const U32& s : c.successors) table.insert(table.end(), s.begin(), s.end());
    uint8_t bitmap = c.before;
    std::vector<uint8_t> scratch(13 * n);
    EXPECT_EQ(asrspill_PruneDeadEntries(table.data(), n, 0, &bitmap, scratch.data()), c.live);
    EXPECT_EQ(bitmap, c.after);
  }
}

TEST_F(TreeTest, AccuracyTarget) {
  // The factors follow their rule.
  const uint32_t q[] = {8899, 10865, 13266, 16198, 19778, 24149, 29486, 36002, 43959, 53674};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(q[k], uint32_t(std::lround(65536 * std::pow(0.819, 10 - k)))) << k;

  // One word "b": root (label of k states) -> "b" (1 state) -> leaf (k states).
  build(fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{kB}}}));
  ASSERT_NE(in.treeNetwork, nullptr);
  uint32_t k = 0;
  seqtab_States(tree()->table, tree()->rootLabel, &k);
  ASSERT_EQ(k, 3u);  // "a" between pauses a: 10 12 12
  // scan: the root (1 child) weighs Q12 + w(b, 9) = Q12 + Q9 + w(leaf, 8) =
  // 65536 + 53674 + 43959; the b node (1 child, widest 1) weighs the same
  // from 12 down: Q12 + Q11 = 131072, less.
  EXPECT_EQ(asrspill_EstimateTreeAccuracy(&in), (65536u + 53674 + 43959) / 65536 + 135);
  in.treeVariant = 2;
  EXPECT_EQ(asrspill_EstimateTreeAccuracy(&in), 137u + 137 / 2);
}

TEST_F(TreeTest, PrebuiltTree) {
  EXPECT_EQ(asrspill_UsePrebuiltTree(&in, nullptr), 1u);
  EXPECT_EQ(in.treeNetwork, nullptr);
  in.maxPathLength = 2;
  std::vector<uint8_t> image = fixtures::writeContextImage(twoWordPath());
  UnitSeqTable* table = nullptr;
  PrefixTree* t = nullptr;
  ASSERT_EQ(treeOf(heap, in.langData, image, 2, &table, &t), 0u);
  in.maxPathLength = 1;
  ASSERT_EQ(asrspill_UsePrebuiltTree(&in, t), 0u);
  EXPECT_EQ(in.treeNetwork->tree, t);
  EXPECT_EQ(in.treeNetwork->table, table);
  EXPECT_EQ(in.maxPathLength, 2u);
  EXPECT_EQ(in.wordEnds, t->wordEnds);
  asrspill_ReleaseNetworks(&in);  // neither is owned
  EXPECT_EQ(t->table, table);
  asrspill_TreeDestroy(t);
  seqtab_Destroy(table);
}

// Every allocation of the build fails in turn: 1, and nothing is left behind.
TEST_F(TreeTest, AllocationFailures) {
  in.maxPathLength = 2;
  std::vector<uint8_t> image = fixtures::writeContextImage(fixtures::wordList(
      fixtures::languageBlock("ENU test"), Words{{{kA}}, {{kB}}, {{kA, kA}}, {{kB, kB}, {kA, kB}}}));
  ContextImageAccessor a = accessorOf(image);
  const uint32_t list[] = {2, 3, 4, 5};
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    const uint32_t status = asrspill_BuildTreeNetwork(&in, &a, list, 4);
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(in.treeNetwork, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_GT(nth, 6);
  asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(blocks(), before);
}

}  // namespace
