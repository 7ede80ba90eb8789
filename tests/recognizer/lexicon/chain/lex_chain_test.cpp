#include "recognizer/lexicon/chain/lex_chain.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/plat_faults.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/lexicon/test_link_class.h"
#include "tests/recognizer/object_heap.h"

namespace {

using Answers = std::vector<std::pair<uint32_t, std::string>>;  // kind, first string

// A link that accepts the kinds of its mask and answers every request with
// its fixed records (or fails with its word).
struct FixedLink {
  LexChain chain;
  uint32_t accepts;
  const Answers* answers;
  QxResult failure;
  int calls;
};

QxResult FixedLink_DoLookup(void* object, TranscriptionRecord*, void* queue) {
  auto* s = static_cast<FixedLink*>(object);
  ++s->calls;
  for (const auto& [kind, text] : *s->answers) {
    QxResult r = lex::queueCopy(queue, text.data(), uint32_t(text.size()), kind, kTrecFromDictionary);
    if (r != 0) return r;
  }
  return s->failure;
}

int FixedLink_Accepts(void* object, uint32_t kind) { return (static_cast<FixedLink*>(object)->accepts & kind) != 0; }

TEST_LINK_CLASS(FixedLink, FixedLink_DoLookup, FixedLink_Accepts);

class LexChainTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
  }
  void TearDown() override {
    lex::freeRecords(&queue);
    PtrQueue_Term(&queue);
    for (FixedLink* l : links) EXPECT_EQ(LexChain_Term(l), 0u);
    FrameworkTest::TearDown();
  }
  FixedLink* link(uint32_t accepts, const Answers* answers, void* next = nullptr) {
    auto* l = new FixedLink;
    EXPECT_EQ(LexChain_Con(l, qtest::objectHeap(), next), 0u);
    TEST_INSTALL_LINK(l, FixedLink, FixedLink_DoLookup, FixedLink_Accepts);
    l->accepts = accepts;
    l->answers = answers;
    l->failure = 0;
    l->calls = 0;
    links.push_back(l);
    return l;
  }
  // Looks a word up from the link; answers the queue's records.
  Answers lookup(void* from, uint32_t mask, QxResult expected = 0) {
    std::u16string word = u"word";
    TranscriptionRecord request;
    trec_Init(&request, word.data(), uint32_t((word.size() + 1) * 2), kTrecText, kTrecLexiconRequest, 0);
    EXPECT_EQ(lex::lookup(from, &request, mask, &queue), expected);
    Answers out;
    while (!PtrQueue_IsEmpty(&queue)) {
      auto* r = static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue));
      // Speech units carry no terminator: the bytes, without the text kinds' zeros.
      std::string bytes(static_cast<const char*>(r->data), trec::byteCount(r));
      while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
      out.emplace_back(r->kind, bytes);
      PtrQueue_Pop(&queue);
      trec_Free(r, qtest::objectHeap());
    }
    return out;
  }
  ~LexChainTest() override {
    for (FixedLink* l : links) delete l;
  }
  PtrQueue queue;
  std::vector<FixedLink*> links;
};

const Answers kNone = {};
const Answers kDictionary = {{kTrecPhonemes, "d"}, {kTrecText, "other"}};
const Answers kUnits = {{kTrecSpeechUnits, "u"}};
const Answers kUnitsFirst = {{kTrecSpeechUnits, "v"}, {kTrecPhonemes, "d"}};

TEST_F(LexChainTest, RequestsGoToTheLinksThatAcceptThem) {
  FixedLink* units = link(kTrecPhonemes, &kUnits);
  FixedLink* dictionary = link(kTrecText, &kDictionary, units);
  // Every kind wanted: the first answers come back as they are.
  EXPECT_EQ(lookup(dictionary, kLexAnyKind), kDictionary);
  EXPECT_EQ(units->calls, 0);
  // Speech units wanted: the phoneme answer goes on to the next link, the
  // text answer too (which does not accept it, so it is dropped).
  EXPECT_EQ(lookup(dictionary, kTrecSpeechUnits), kUnits);
  EXPECT_EQ(units->calls, 1);
  // A link that does not accept the request hands it on; nothing accepts it here.
  EXPECT_EQ(lookup(units, kLexAnyKind), Answers{});
  EXPECT_EQ(units->calls, 1);
  // A link without answers hands the request itself on.
  FixedLink* textAgain = link(kTrecText, &kDictionary);
  FixedLink* empty = link(kTrecText, &kNone, textAgain);
  EXPECT_EQ(lookup(empty, kLexAnyKind), kDictionary);
  EXPECT_EQ(empty->calls, 1);
}

TEST_F(LexChainTest, FailuresFreeTheRecordsNotYetMoved) {
  const size_t before = liveBlocks();
  FixedLink* failing = link(kTrecPhonemes, &kUnits);
  failing->failure = qx::result(0x81F03492);
  FixedLink* dictionary = link(kTrecText, &kDictionary, failing);
  // The failing link's own answers are dropped with its failure; what was
  // queued before it stays.
  EXPECT_EQ(lookup(dictionary, kTrecSpeechUnits, qx::result(0x81F03492)), Answers{});
  FixedLink* unitsFirst = link(kTrecText, &kUnitsFirst, failing);
  EXPECT_EQ(lookup(unitsFirst, kTrecSpeechUnits, qx::result(0x81F03492)), (Answers{{kTrecSpeechUnits, "v"}}));
  EXPECT_EQ(liveBlocks(), before);
  // Out of memory for an answer.
  QxResult r = 1;
  for (int n = 1; r != 0 && n < 20; ++n) {
    plat::faults::failAllocation(n);
    std::u16string word = u"word";
    TranscriptionRecord request;
    trec_Init(&request, word.data(), uint32_t((word.size() + 1) * 2), kTrecText, kTrecLexiconRequest, 0);
    r = lex::lookup(dictionary, &request, kLexAnyKind, &queue);
    plat::faults::reset();
    lex::freeRecords(&queue);
    EXPECT_EQ(liveBlocks(), before) << n;
  }
  EXPECT_EQ(r, 0u);
}

TEST_F(LexChainTest, TransformLinksRewriteTheAnswers) {
  FixedLink* units = link(kTrecPhonemes, &kUnits);
  FixedLink* dictionary = link(kTrecText, &kDictionary);
  ASSERT_EQ(LexChain_AddTransform(dictionary, units), 0u);
  // Each record in turn: the phoneme answer is replaced by the transform's
  // answer at the back, the text answer goes to the back as it is.
  EXPECT_EQ(lookup(dictionary, kLexAnyKind), (Answers{{kTrecSpeechUnits, "u"}, {kTrecText, "other"}}));
#if !QX_EDITION_CE5  // the CE 5 link slots are Lookup, DoLookup and Accepts alone
  EXPECT_EQ(lex::chainSlots(dictionary).Unsupported1(dictionary), qx::result(0x80202012));
  EXPECT_EQ(lex::chainSlots(dictionary).Unsupported2(dictionary), qx::result(0x80202012));
#endif
}

}  // namespace
