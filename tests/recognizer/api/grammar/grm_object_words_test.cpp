// The grammar object's word transcriptions: read as public transcriptions
// by type, and replaced.
#include <string>
#include <vector>

#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/api/grammar/grm_object_fixture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tools/fixtures/samples.h"

namespace qtest {
namespace {

constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;
// The length is given because the text holds NULs: five characters and two NULs make 7 bytes,
// where construction from the bare literal would stop after "k a l".
const std::string kCall("k a l\0\0", 7);
const std::string kHome("h o m\0\0", 7);

// Each test starts with a grammar whose rule <R1> has one arc, the word "call" with value 1 and
// kCall as its pronunciation. The language object is built by hand here, so it must also be ended
// by hand in TearDown.
class GrmObjectWordsTest : public GrmObjectTest {
 protected:
  void SetUp() override {
    GrmObjectTest::SetUp();
    // What the lexicon answers for a phoneme string. This text comes back as the type 8
    // transcription, while the string itself comes back as type 1.
    lexicon.table[kCall] = {{2, "kal"}};
    lexicon.table[kHome] = {{2, "hom"}};
    data = fixtures::writeLangData(fixtures::sampleLangData());
    ASSERT_EQ(LngObject_Con(&language, nullptr, rsrc, data.data(), uint32_t(data.size())), 0u);
    o = make(u"g", &language);
    RuleDescription d;
    d.wordArc(d.word(u"call", {{kSapi5PronPhonemes, kCall}}), kBoth, 1);
    ASSERT_EQ(define(o, u"<R1>", d), 0u);
  }
  void TearDown() override {
    // The grammar objects go before their language object.
    for (EngineModeGrammar* g : objects) EXPECT_EQ(HeapObject__Delete(g), 0u);
    // Emptied so that the base TearDown finds no pointers to objects already deleted.
    objects.clear();
    // Term, not Delete: the language object is a member of the fixture, not a heap block.
    EXPECT_EQ(ooc::slots(&language).Term(&language), 0u);
    GrmObjectTest::TearDown();
  }
  struct Element {
    uint32_t type;
    std::string bytes;
    std::string model;
    std::string engine;
    bool operator==(const Element&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Element& e) {
      return os << e.type << " [" << testing::PrintToString(e.bytes) << "] " << e.model << "/" << e.engine;
    }
  };
  // The word's transcriptions of the types in the mask, given back after.
  std::vector<Element> read(uint32_t mask, const char16_t* text = u"call", QxResult expected = 0) {
    // Starts as its own address, and the count as 9, so that the null and zero expected for an
    // empty answer must have been written by the call.
    PublicTranscription* array = reinterpret_cast<PublicTranscription*>(&array);
    uint32_t count = 9;
    EXPECT_EQ(grm(o)->GetWordTranscriptions(o, GrmWordKey{1, text}, mask, &array, &count), expected);
    std::vector<Element> out;
    for (uint32_t i = 0; i < count; ++i) {
      const PublicTranscription& t = array[i];
      EXPECT_EQ(std::u16string(t.language), u"ENU");
      // Copied into strings before the array is given back; a null model or engine name is
      // recorded as "".
      out.push_back({t.type, std::string(static_cast<const char*>(t.data), t.size), t.modelName ? t.modelName : "",
                     t.engineName ? t.engineName : ""});
    }
    if (count == 0) {
      EXPECT_EQ(array, nullptr);
    }
    EXPECT_EQ(grm(o)->FreeWordTranscriptions(o, array), 0u);
    return out;
  }
  // The result points into `bytes`, so the string must outlive it; pass a named string, not a
  // temporary.
  static PublicTranscription pub(uint32_t type, const std::string& bytes) {
    return PublicTranscription{type, bytes.data(), uint32_t(bytes.size()), {}, nullptr, nullptr, -1};
  }

  // Must outlive `language`, which keeps pointers into this block.
  std::vector<uint8_t> data;
  LngObject language;
  EngineModeGrammar* o = nullptr;
};

TEST_F(GrmObjectWordsTest, TranscriptionsByType) {
  EXPECT_EQ(read(1), (std::vector<Element>{{1, kCall, "", ""}}));
  EXPECT_EQ(read(8), (std::vector<Element>{{8, "kal", "ENU full", ""}}));
  // The mask is a set of bits: 9 is 8 | 1 and gives both elements, the type 8 one first.
  EXPECT_EQ(read(9), (std::vector<Element>{{8, "kal", "ENU full", ""}, {1, kCall, "", ""}}));
  EXPECT_EQ(read(2), std::vector<Element>{});  // none of that type
  EXPECT_EQ(read(1, u"none", grm::kGrmWordNotFound), std::vector<Element>{});
}

TEST_F(GrmObjectWordsTest, ReplacedTranscriptionsAreCompleted) {
  const PublicTranscription home[] = {pub(1, kHome)};
  ASSERT_EQ(grm(o)->SetWordTranscriptions(o, GrmWordKey{1, u"call"}, home, 1), 0u);
  // Only the phoneme string was handed in; "hom" was added from the lexicon's entry for it.
  EXPECT_EQ(read(9), (std::vector<Element>{{8, "hom", "ENU full", ""}, {1, kHome, "", ""}}));
  EXPECT_EQ(grm(o)->GetDataVersion(o), nullptr);

  // User-word data raises the revision: the data version is then told, and
  // user-word elements carry it.
  const std::string blob = "blob";
  const PublicTranscription user[] = {pub(2, blob)};
  ASSERT_EQ(grm(o)->SetWordTranscriptions(o, GrmWordKey{1, u"call"}, user, 1), 0u);
  EXPECT_EQ(GrmObject_GetRevision(o), 1u);
  EXPECT_STREQ(grm(o)->GetDataVersion(o), kDataVersion);
  EXPECT_EQ(read(2), (std::vector<Element>{{2, "blob", "ENU full", kDataVersion}}));

  // The first failure ends the call: the pronunciation the lexicon does not
  // know, and nothing after it.
  const std::string unknown("z z\0\0", 5);
  const PublicTranscription bad[] = {pub(1, unknown), pub(1, kCall)};
  EXPECT_EQ(grm(o)->SetWordTranscriptions(o, GrmWordKey{1, u"call"}, bad, 2), grm::kGrmInvalidPronunciation);
  // The failed call is not undone: the unknown string stays on the word, and kCall, second in the
  // array, was not reached.
  EXPECT_EQ(read(1), (std::vector<Element>{{1, unknown, "", ""}}));
  EXPECT_EQ(grm(o)->SetWordTranscriptions(o, GrmWordKey{1, u"none"}, home, 1), grm::kGrmWordNotFound);
}

// Fails the first allocation of the call, then the second, and so on, until nth exceeds the number
// the call makes and it succeeds.
TEST_F(GrmObjectWordsTest, EachFailedAllocationIsOutOfMemory) {
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    PublicTranscription* array = nullptr;
    uint32_t count = 0;
    plat::faults::failAllocation(nth);
    const QxResult r = grm(o)->GetWordTranscriptions(o, GrmWordKey{1, u"call"}, 9, &array, &count);
    // Disarmed before the checks, so that a fault not yet used cannot hit a later allocation.
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(count, 2u);
      EXPECT_EQ(grm(o)->FreeWordTranscriptions(o, array), 0u);
      EXPECT_EQ(liveBlocks(), before);
      break;
    }
    EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(liveBlocks(), before);
    // Bounds the loop should the call never succeed.
    ASSERT_LT(nth, 50);
  }
}

}  // namespace
}  // namespace qtest
