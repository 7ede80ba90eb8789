/*
 * Checks how a queue of heap-held transcription records becomes one object that shows them as an
 * array of public elements. The fixture gives each test a queue, the push helpers fill it, and
 * QxsTranscription_Con empties it when it succeeds. A construction that fails leaves the queue as
 * it was, so the records always have one owner: the queue before success, the object after it.
 * Block counts taken around these steps show leaks.
 */
#include "recognizer/lexicon/transcription/qxs_transcription.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/framework/ptr_containers.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

const uint8_t kBorrowed[] = {5};

class QxsTranscriptionTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    qtest::FrameworkTest::SetUp();
    ASSERT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
  }
  void TearDown() override {
    // Only records that no object took over are still queued here, so this frees none twice.
    while (!PtrQueue_IsEmpty(&queue)) {
      trec_Free(static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue)), qtest::objectHeap());
      PtrQueue_Pop(&queue);
    }
    PtrQueue_Term(&queue);
    qtest::FrameworkTest::TearDown();
  }
  // Queues a heap record owning a copy of the bytes.
  TranscriptionRecord* push(uint32_t kind, const std::vector<uint8_t>& bytes) {
    auto* r = static_cast<TranscriptionRecord*>(qtest::objectAlloc(sizeof(TranscriptionRecord)));
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(trec_Copy(r, qtest::objectHeap(), bytes.data(), uint32_t(bytes.size()), kind, 1), 0u);
    EXPECT_EQ(PtrQueue_Push(&queue, r), 0u);
    return r;
  }
  // Queues a heap record over bytes it does not own.
  TranscriptionRecord* pushBorrowed(uint32_t kind, const uint8_t* bytes, uint32_t size) {
    // The score is 0 and the bytes stay the caller's, so they must outlive the record; kBorrowed
    // is static for that reason.
    auto* r = static_cast<TranscriptionRecord*>(qtest::objectAlloc(sizeof(TranscriptionRecord)));
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(trec_Init(r, const_cast<uint8_t*>(bytes), size, kind, 1, 0), 0u);
    EXPECT_EQ(PtrQueue_Push(&queue, r), 0u);
    return r;
  }
  static QxsTranscription* make() {
    return static_cast<QxsTranscription*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(QxsTranscription)));
  }
  PtrQueue queue;
};

TEST_F(QxsTranscriptionTest, RecordsBecomePublicElements) {
  // Counted before the pushes, so the final comparison holds only if deleting the object frees the
  // records too.
  const size_t before = liveBlocks();
  // A braced list is evaluated left to right, so the queue order equals the vector order and
  // records[i] belongs to array[i].
  const std::vector<TranscriptionRecord*> records = {
      push(kTrecPhonemes, {'a', 0, 0}), push(kTrecSpeechUnits, {1, 0, 2, 0}), push(kTrecUserWords, {7, 7, 7}),
      push(kTrecText, {'w', 0, 0, 0}), pushBorrowed(32, kBorrowed, sizeof kBorrowed)};
  const std::string model = "model", engine = "838860801";
  QxsTranscription* t = make();
  ASSERT_EQ(QxsTranscription_Con(t, &queue, u"ENUS", model.c_str(), engine.c_str()), 0u);
  EXPECT_TRUE(PtrQueue_IsEmpty(&queue));
  ASSERT_EQ(t->count, 5u);
  EXPECT_EQ(t->recordsOwned, 1u);
  EXPECT_EQ(QxsTranscription_FromArray(t->array), t);

  // The kinds come out as public types: speech units as 8, user words as 2, text as 4, and the
  // unknown kind 32 as 0. Speech units carry a model name, user words both names, the others none.
  const struct {
    uint32_t type;
    uint32_t size;
    bool model, engine;
  } expected[] = {{1, 3, false, false}, {8, 4, true, false}, {2, 3, true, true}, {4, 4, false, false},
                  {0, 1, false, false}};
  for (uint32_t i = 0; i < t->count; ++i) {
    SCOPED_TRACE(i);
    const PublicTranscription& e = t->array[i];
    EXPECT_EQ(e.type, expected[i].type);
    EXPECT_EQ(e.data, records[i]->data);  // shown, not copied
    EXPECT_EQ(e.size, expected[i].size);
    // The field holds three letters and a NUL, so "ENUS" is cut to "ENU".
    EXPECT_EQ(std::u16string(e.language, 4), std::u16string(u"ENU\0", 4));
    EXPECT_EQ(e.pos, -1);
    if (expected[i].model) {
      ASSERT_NE(e.modelName, nullptr);
      EXPECT_EQ(std::string(e.modelName), model);
      EXPECT_NE(e.modelName, model.c_str());  // the element's own copy
    } else {
      EXPECT_EQ(e.modelName, nullptr);
    }
    if (expected[i].engine) {
      ASSERT_NE(e.engineName, nullptr);
      EXPECT_EQ(std::string(e.engineName), engine);
    } else {
      EXPECT_EQ(e.engineName, nullptr);
    }
  }
  EXPECT_EQ(HeapObject__Delete(t), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(QxsTranscriptionTest, EmptyQueueAndShortLanguageCodes) {
  QxsTranscription* t = make();
  ASSERT_EQ(QxsTranscription_Con(t, &queue, u"ENU", "m", "e"), 0u);
  EXPECT_EQ(t->array, nullptr);
  EXPECT_EQ(t->count, 0u);
  EXPECT_EQ(QxsTranscription_FromArray(nullptr), nullptr);
  EXPECT_EQ(HeapObject__Delete(t), 0u);

  // A code shorter than three letters is padded with zeros, and a null code gives four zeros. The
  // explicit length 4 keeps the embedded zeros in the expected string.
  const struct {
    const char16_t* code;
    std::u16string language;
  } cases[] = {{u"EN", std::u16string(u"EN\0\0", 4)}, {nullptr, std::u16string(4, u'\0')}};
  for (const auto& c : cases) {
    push(kTrecPhonemes, {'a'});
    t = make();
    ASSERT_EQ(QxsTranscription_Con(t, &queue, c.code, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(t->array[0].language, 4), c.language);
    EXPECT_EQ(HeapObject__Delete(t), 0u);
  }
}

TEST_F(QxsTranscriptionTest, OutOfMemoryInTurnLeavesTheQueueWhole) {
  const std::vector<TranscriptionRecord*> records = {push(kTrecUserWords, {1}), push(kTrecSpeechUnits, {2, 0})};
  QxsTranscription* t = make();
  ASSERT_NE(t, nullptr);
  // Taken with the object and both records already allocated, so each failed construction must
  // give back exactly what it allocated itself.
  const size_t before = liveBlocks();
  // Fails the first allocation, then the second, and so on until a construction succeeds. User
  // words need two names and speech units one, which with the block makes four allocations, so n =
  // 5 is the first success.
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 10) << "construction never succeeded";
    plat::faults::failAllocation(n);
    const QxResult r = QxsTranscription_Con(t, &queue, u"DEU", "model", "engine");
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(n, 5);  // the block, then the three names
      break;
    }
    EXPECT_EQ(r, qx::result(0x8000200A)) << n;
    EXPECT_EQ(liveBlocks(), before) << n;
    ASSERT_EQ(PtrQueue_GetCount(&queue), 2u) << n;
    EXPECT_EQ(PtrQueue_GetAt(&queue, 0), records[0]);
    EXPECT_EQ(PtrQueue_GetAt(&queue, 1), records[1]);
    // Ends the failed attempt but keeps the object's memory, which the next pass constructs again.
    EXPECT_EQ(QxsTranscription_Term(t), 0u);
  }
  EXPECT_TRUE(PtrQueue_IsEmpty(&queue));
  EXPECT_EQ(HeapObject__Delete(t), 0u);
}

TEST_F(QxsTranscriptionTest, TypeMasksBecomeKindMasks) {
  // Each bit moves on its own: 6 is 2 | 4, which becomes 4 | 8 = 12. Bits above the four known
  // types drop out, so 0xFF gives 15.
  const uint32_t cases[][2] = {{15, 15}, {8, 2}, {1, 1}, {2, 4}, {4, 8}, {0x10, 0}, {0xFF, 15}, {6, 12}};
  for (const auto& c : cases) EXPECT_EQ(QxsTranscription_KindMask(c[0]), c[1]) << c[0];
}

}  // namespace
