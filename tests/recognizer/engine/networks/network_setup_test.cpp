// The first-pass set-up over images and language data written by the
// fixture writers: the word network's layout (elements, pronunciation
// table, penalties, activation bitmap, boundaries, mode-3 view), images that
// lack arrays, the refusals, the accuracy target, the extra-event graph, and
// every allocation failure of the builders.
#include "recognizer/engine/networks/network_setup.h"

#include <cstring>
#include <vector>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/extra_event_blob_writer.h"
#include "tools/fixtures/samples.h"

namespace {

using U16 = std::vector<uint16_t>;
using U32 = std::vector<uint32_t>;

constexpr uint16_t kGarbage = 2;
constexpr uint16_t kEnd = kGarbage * 4 + 1;  // the end element
constexpr int16_t kPenalty = -7;

// Sample units a (0), b (1) and c (2, a stop node); neutral unit 3, pause
// unit a. Bracketed with the neutral unit: "a" is 11 13, "b b" is 20 21,
// "a a b b" is 11 12 12 10 13 22 21. 23 model states, 3 entries.
fixtures::LangDataDesc language() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.units = fixtures::sampleUnitTables();
  fixtures::Acoustic a;
  a.groups = {{0}};
  a.entries = {{0}, {0}, {0}};
  a.entryFlags = {0, 0, 0};
  a.extraStates = 20;
  a.words[6] = kGarbage;
  d.acoustic = a;
  return d;
}

// Entry 0 starts, 1 ends (no items), 2 "a" (activatable), 3 "b b" and the
// literal states 7 8, 4 "a a b b" (activatable).
fixtures::ContextImageDesc network() {
  fixtures::ContextImageDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.entries = {
      {1, {}, {2, 3, 4}},
      {2, {}, {}},
      {128, {{1, 0}}, {1}},
      {0, {{1, 1, 1}, {2, 7, 8}}, {1, 2}},
      {128, {{1, 0, 0, 1, 1}}, {1}},
  };
  return d;
}

U16 elements(const WordNetwork* n) { return U16(n->elements, n->elements + n->elementCount); }
U32 pronTable(const WordNetwork* n, uint32_t items) {
  return U32(n->pronunciations, n->pronunciations + n->entryCount + items + 2);
}

class NetworkSetupTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    in.heap = heap;
    in.mode = kAsrModeWordNet;
    in.activationPenalty = kPenalty;
    attach(language());
  }
  void TearDown() override {
    asrspill_ReleaseNetworks(&in);
    langdata_Close(heap, in.langData);
    TosTest::TearDown();
  }
  void attach(const fixtures::LangDataDesc& d) {
    langdata_Close(heap, in.langData);
    block = fixtures::writeLangData(d);
    in.langData = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(in.langData, nullptr);
  }
  uint32_t build(std::vector<uint8_t>& image) {
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = image.data();
    return asrspill_BuildWordNetwork(&in, &a);
  }
  // The image's compact copy.
  static std::vector<uint8_t> compact(std::vector<uint8_t> image, uint32_t keepFlags) {
    uint32_t size = 0;
    EXPECT_EQ(ctxdata_CompactImage(image.data(), nullptr, &size, keepFlags), 0u);
    std::vector<uint8_t> copy(size);
    EXPECT_EQ(ctxdata_CompactImage(image.data(), copy.data(), &size, keepFlags), 0u);
    return copy;
  }
  void expectNoNetwork() {
    EXPECT_EQ(in.wordNetwork, nullptr);
    EXPECT_EQ(in.mode3View, nullptr);
    EXPECT_EQ(in.pronBoundaries, nullptr);
    EXPECT_EQ(in.ownedEntryFlags, nullptr);
    EXPECT_EQ(in.ownedSuccessors, nullptr);
  }
  uint32_t buildGraph(const fixtures::ExtraEventBlobDesc& d) {
    blob = fixtures::writeExtraEventBlob(d);
    EXPECT_EQ(ctxdata_InitBlobAccessor(&accessor, blob.data(), blob.size()), kCtxOk);
    in.extraEventAccessor = &accessor;
    return asrspill_BuildExtraEventGraph(&in);
  }
  // List 0: "a", "b b"; list 1: "b", "a a b b", "c".
  static fixtures::ExtraEventBlobDesc sampleBlob(uint32_t list) {
    fixtures::ExtraEventBlobDesc d;
    d.lists = {{{0}, {1, 1}}, {{1}, {0, 0, 1, 1}, {2}}};
    d.list = list;
    d.boundaryState = 5;
    d.entryCost = 300;
    d.initialScore = -4;
    return d;
  }
  U16 graphStates() const {
    const ExtraEventGraph* g = in.extraEventGraph;
    return U16(g->states, g->states + g->nodeCount);
  }
  U16 graphBounds() const {
    const ExtraEventGraph* g = in.extraEventGraph;
    return U16(g->bounds, g->bounds + g->chainCount + 2);
  }
  RecognizerInstance in{};
  std::vector<uint8_t> block, blob;
  BlobAccessor accessor{};
};

TEST_F(NetworkSetupTest, WordNetworkLayout) {
  std::vector<uint8_t> image = fixtures::writeContextImage(network());
  ASSERT_EQ(build(image), 0u);
  const WordNetwork* n = in.wordNetwork;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, kWordNetFirstPass);
  EXPECT_EQ(n->entryCount, 5u);
  EXPECT_EQ(n->elementCount, 13u + 3 * 4);
  EXPECT_EQ(elements(n), (U16{11 * 4, 13 * 4, kEnd, 2, 0,                                 //
                              20 * 4, 21 * 4, kEnd, 3, 0, 7 * 4, 8 * 4, kEnd, 3, 0,       //
                              11 * 4, 12 * 4, 12 * 4, 10 * 4, 13 * 4, 22 * 4, 21 * 4, kEnd, 4, 0}));
  // Entry bounds as in the image (entries 0 and 1 own nothing), then the offsets.
  EXPECT_EQ(pronTable(n, 4), (U32{6, 6, 6, 7, 9, 10, 0, 5, 10, 15, 25}));
  EXPECT_EQ(U16(n->penalties, n->penalties + 5), (U16{0, 0, uint16_t(kPenalty), 0, uint16_t(kPenalty)}));
  EXPECT_EQ(n->activation[0], 0xF8);
  // Flags and successors are the image's own arrays.
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = image.data();
  EXPECT_EQ(static_cast<const void*>(n->entryFlags), a.getEntryFlags(&a));
  EXPECT_EQ(static_cast<const void*>(n->successors), a.getSuccessorTable(&a));
  EXPECT_EQ(in.ownedEntryFlags, nullptr);
  EXPECT_EQ(in.mode3View, nullptr);

  const PronBoundary* b = in.pronBoundaries;
  ASSERT_NE(b, nullptr);
  struct Row {
    uint32_t start;
    uint8_t units[4];
    uint16_t states;
    uint8_t kind, head, tail;
  };
  const Row rows[] = {
      {0, {0, 0, 0, 0}, 2, 1, 2, 0},   // "a": the whole item
      {5, {1, 1, 0, 0}, 2, 2, 2, 0},   // "b b"
      {10, {3, 0, 0, 0}, 2, 1, 0, 0},  // literal: the neutral unit
      {15, {0, 0, 1, 1}, 7, 4, 3, 1},  // "a a b b": a at the start 11 12 12, b at the end 21
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(b[k].start, rows[k].start);
    EXPECT_EQ(std::vector<uint8_t>(b[k].edgeUnits, b[k].edgeUnits + 4),
              std::vector<uint8_t>(rows[k].units, rows[k].units + 4));
    EXPECT_EQ(b[k].stateCount, rows[k].states);
    EXPECT_EQ(b[k].edgeKind, rows[k].kind);
    EXPECT_EQ(b[k].headStates, rows[k].head);
    EXPECT_EQ(b[k].tailStates, rows[k].tail);
  }
}

TEST_F(NetworkSetupTest, PauseUnitBracketsUnderImageFlag2) {
  in.imageFlag2 = 1;  // the pause unit a: "a" between two a is 10 12 12
  std::vector<uint8_t> image = fixtures::writeContextImage(network());
  ASSERT_EQ(build(image), 0u);
  EXPECT_EQ(U16(in.wordNetwork->elements, in.wordNetwork->elements + 6), (U16{10 * 4, 12 * 4, 12 * 4, kEnd, 2, 0}));
  EXPECT_EQ(in.pronBoundaries[0].headStates, 3u);
  EXPECT_EQ(in.pronBoundaries[2].edgeUnits[0], 3u);  // literal items keep the neutral unit
}

TEST_F(NetworkSetupTest, Mode3View) {
  in.mode = kAsrModeTwoPass;
  std::vector<uint8_t> image = fixtures::writeContextImage(network());
  ASSERT_EQ(build(image), 0u);
  const WordNetwork* v = in.mode3View;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(in.decoderConfig.oneStepTarget, kMode3OneStepTarget);
  EXPECT_EQ(v->elements, in.wordNetwork->elements);
  EXPECT_EQ(v->activation, in.wordNetwork->activation);
  EXPECT_EQ(U16(v->entryFlags, v->entryFlags + 5), (U16{0, 0, 0x83, 0, 0x83}));
  EXPECT_EQ(U16(v->penalties, v->penalties + 5), U16(5, 0));
  EXPECT_EQ(U32(v->successors, v->successors + 6), U32(6, 0));
}

TEST_F(NetworkSetupTest, ActivationBitmap) {
  WordNetwork n{};
  ASSERT_EQ(asrspill_InitActivationBits(&in, &n, 9), 0u);
  EXPECT_EQ(U16(n.activation, n.activation + 2), (U16{0xFF, 0x80}));
  heap_Free(heap, n.activation);
  ASSERT_EQ(asrspill_InitActivationBits(&in, &n, 16), 0u);
  EXPECT_EQ(U16(n.activation, n.activation + 2), (U16{0xFF, 0xFF}));
  heap_Free(heap, n.activation);

  in.reduceNextActivation = 1;
  std::vector<uint8_t> image = fixtures::writeContextImage(network());
  ASSERT_EQ(build(image), 0u);
  EXPECT_EQ(in.wordNetwork->activation[0], 0);
  EXPECT_EQ(in.reduceNextActivation, 0);
  asrspill_ReleaseNetworks(&in);
  ASSERT_EQ(build(image), 0u);
  EXPECT_EQ(in.wordNetwork->activation[0], 0xF8);
}

// Compact copies drop the successor table, and the entry flags unless kept;
// a byte pool keeps kept flags as bytes. The network never reads what the
// image lacks: it holds zero successor bounds and flags of its own.
TEST_F(NetworkSetupTest, CompactImages) {
  fixtures::ContextImageDesc words =
      fixtures::wordList(fixtures::languageBlock("ENU test"), {{{0}}, {{1, 1}, {0, 0, 1, 1}}}, 128);
  const std::vector<uint8_t> whole = fixtures::writeContextImage(words);
  const std::vector<uint8_t> mixed = fixtures::writeContextImage(network());
  struct Case {
    std::vector<uint8_t> image;
    U16 flags;
  };
  Case cases[] = {
      {compact(whole, 1), {1, 2, 128, 128}},  // byte pool, flags as bytes
      {compact(whole, 0), {0, 0, 0, 0}},      // byte pool, no flags
      {compact(mixed, 1), {1, 2, 128, 0, 128}},  // a literal item keeps the 16-bit pool
      {compact(mixed, 0), {0, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.flags.size());
    ASSERT_EQ(build(c.image), 0u);
    const WordNetwork* n = in.wordNetwork;
    const uint32_t entries = uint32_t(c.flags.size());
    EXPECT_EQ(U16(n->entryFlags, n->entryFlags + entries), c.flags);
    EXPECT_EQ(U32(n->successors, n->successors + entries + 1), U32(entries + 1, 0));
    if (entries == 4) {
      EXPECT_EQ(elements(n), (U16{11 * 4, 13 * 4, kEnd, 2, 0, 20 * 4, 21 * 4, kEnd, 3, 0,  //
                                  11 * 4, 12 * 4, 12 * 4, 10 * 4, 13 * 4, 22 * 4, 21 * 4, kEnd, 3, 0}));
      EXPECT_EQ(in.pronBoundaries[2].edgeKind, 4u);
    }
    asrspill_ReleaseNetworks(&in);
    expectNoNetwork();
  }
}

TEST_F(NetworkSetupTest, RefusedNetworks) {
  struct Case {
    const char* what;
    std::vector<uint16_t> item;
    uint32_t garbage, extraStates;
  };
  const Case cases[] = {
      {"a unit that needs more than a byte", {1, 256}, kGarbage, 20},
      {"a literal state beyond the model's", {2, 23}, kGarbage, 20},
      {"a literal state an element cannot hold", {2, 0x4000}, kGarbage, 0x5000},
      {"a garbage entry beyond the entries", {1, 0}, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::LangDataDesc d = language();
    d.acoustic->words[6] = c.garbage;
    d.acoustic->extraStates = c.extraStates;
    attach(d);
    fixtures::ContextImageDesc desc = network();
    desc.entries[4].items = {c.item};
    std::vector<uint8_t> image = fixtures::writeContextImage(desc);
    EXPECT_EQ(build(image), 1u);
    expectNoNetwork();
    EXPECT_EQ(in.system.outOfMemory, 0);
  }
  fixtures::LangDataDesc bare;  // no inventory, no unit tables
  bare.language = fixtures::languageBlock("ENU test");
  attach(bare);
  std::vector<uint8_t> image = fixtures::writeContextImage(network());
  EXPECT_EQ(build(image), 1u);
  expectNoNetwork();
}

// A word network of n entries where entry e's successors are the given entries.
struct HandNetwork {
  explicit HandNetwork(const std::vector<U32>& successors) {
    const uint32_t n = uint32_t(successors.size());
    table.push_back(n + 1);
    for (const U32& s : successors) table.push_back(table.back() + uint32_t(s.size()));
    for (const U32& s : successors) table.insert(table.end(), s.begin(), s.end());
    net.entryCount = n;
    net.successors = table.data();
  }
  U32 table;
  WordNetwork net{};
};

TEST_F(NetworkSetupTest, AccuracyTarget) {
  U32 forty;
  for (uint32_t i = 0; i < 40; ++i) forty.push_back(i % 10);
  const std::vector<U32> tenByForty(10, forty);
  std::vector<U32> lopsided(10);
  lopsided[0] = U32(100, 1);
  lopsided[1] = {0, 0};
  std::vector<U32> oneWide(10);
  oneWide[0] = U32(100, 1);
  const std::vector<U32> oneByThousand{U32(1000, 0)};
  struct Case {
    const char* what;
    const std::vector<U32>* successors;
    std::vector<uint8_t> bitmap;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no active entry", &tenByForty, {0, 0}, 300},
      {"B 240, A 2000", &tenByForty, {0xFF, 0xC0}, 4550},
      {"A 510 near B 600", &lopsided, {0xFF, 0xC0}, 3825},
      {"A 500 not near B 600", &oneWide, {0xFF, 0xC0}, 1050},
      {"capped", &oneByThousand, {0x80}, 10000},
      {"inactive successors do not count", &tenByForty, {0x80, 0x00}, 300},  // T 4: A 200, B 24
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandNetwork h(*c.successors);
    EXPECT_EQ(asrspill_WordNetAccuracy(&h.net, c.bitmap.data(), uint32_t(c.bitmap.size())), c.expected);
  }
  // A word list of 60 words over its own bitmap: E 62, T 120, S 60, so
  // A 96 and B 360.
  std::vector<uint8_t> image = fixtures::writeContextImage(fixtures::wordList(
      fixtures::languageBlock("ENU test"), std::vector<std::vector<std::vector<uint16_t>>>(60, {{1}})));
  ASSERT_EQ(build(image), 0u);
  EXPECT_EQ(asrspill_WordNetAccuracy(in.wordNetwork, in.wordNetwork->activation, 8), 450u);
}

TEST_F(NetworkSetupTest, ChainsOfTheChosenList) {
  ASSERT_EQ(buildGraph(sampleBlob(0)), 0u);
  const ExtraEventGraph* g = in.extraEventGraph;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(graphStates(), (U16{5, 11, 13, 20, 21, 5}));
  EXPECT_EQ(graphBounds(), (U16{0, 1, 3, 5}));
  EXPECT_EQ(g->chainCount, 2u);
  EXPECT_EQ(g->entryCost, 300);
  EXPECT_EQ(g->initialScore, -4);

  // Under image flag 2 the pause unit a brackets. A repeated leaf makes "a
  // a b b" 7 states long, more than the sum of its units' state counts.
  in.imageFlag2 = 1;
  ASSERT_EQ(buildGraph(sampleBlob(1)), 0u);
  EXPECT_EQ(graphStates(), (U16{5, 20, 10, 12, 12, 10, 13, 22, 21, 5}));  // "c" stops: an empty chain
  EXPECT_EQ(graphBounds(), (U16{0, 1, 2, 9, 9}));
  asrspill_FreeExtraEventGraph(&in);
  EXPECT_EQ(in.extraEventGraph, nullptr);
  asrspill_FreeExtraEventGraph(&in);
}

TEST_F(NetworkSetupTest, RefusedBlobs) {
  // Byte offsets in the blob: the pool of 9 units from 48, the four-word
  // table from 68, the list table from 84: list positions {3, 5, 8}, then
  // the bounds {0, 1, 3, 4, 8, 9}.
  struct Case {
    const char* what;
    uint32_t offset, value;
  };
  const Case cases[] = {
      {"a list beyond the table", 68, 8},
      {"a boundary state beyond the model's", 72, 23},
      {"a list whose bounds leave the table", 88, 9},
      {"falling bounds", 100, 5},
      {"a bound beyond the pool", 104, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blob = fixtures::writeExtraEventBlob(sampleBlob(0));
    std::memcpy(blob.data() + c.offset, &c.value, 4);
    ASSERT_EQ(ctxdata_InitBlobAccessor(&accessor, blob.data(), blob.size()), kCtxOk);
    in.extraEventAccessor = &accessor;
    EXPECT_EQ(asrspill_BuildExtraEventGraph(&in), 1u);
    EXPECT_EQ(in.extraEventGraph, nullptr);
  }
  in.extraEventAccessor = nullptr;
  EXPECT_EQ(asrspill_BuildExtraEventGraph(&in), 1u);
}

// Every allocation of the builders fails in turn: the build answers 1, sets
// the out-of-memory flag and leaves nothing behind.
TEST_F(NetworkSetupTest, AllocationFailures) {
  // A compact copy without flags: the network holds flags and successors of its own.
  std::vector<uint8_t> image = compact(fixtures::writeContextImage(network()), 0);
  in.mode = kAsrModeTwoPass;
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    in.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const uint32_t status = build(image);
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(in.system.outOfMemory, 1);
    expectNoNetwork();
    EXPECT_EQ(blocks(), before);
  }
  // Header, item counts, pronunciation table, elements, flags, successors,
  // penalties, bitmap, boundaries; the view and its penalties, flags and successors.
  EXPECT_EQ(nth, 14);
  asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(blocks(), before);

  for (nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    in.system.outOfMemory = 0;
    blob = fixtures::writeExtraEventBlob(sampleBlob(0));
    ASSERT_EQ(ctxdata_InitBlobAccessor(&accessor, blob.data(), blob.size()), kCtxOk);
    in.extraEventAccessor = &accessor;
    plat::faults::failAllocation(nth);
    const uint32_t status = asrspill_BuildExtraEventGraph(&in);
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(in.system.outOfMemory, 1);
    EXPECT_EQ(in.extraEventGraph, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_EQ(nth, 4);
}

}  // namespace
