// The phrases of a result: rejection and confidence classes against the
// thresholds, the path and parse record built from an utterance's items,
// and what the runtime's parse answers become.
#include "sapi/recognizer/phrases/recog_phrase.h"

#include <gtest/gtest.h>

#include "platform/sapi/host/phrase_builder.h"
#include "recognizer/framework/ooc_object.h"
#include "sapi/recognizer/phrases/confidence_class.h"
#include "tests/recognizer/object_heap.h"
#include "tests/sapi/recognizer/fake_site.h"

namespace qtest {
namespace {

TEST(ConfidenceClass, AgainstTheThresholds) {
  const CConfidenceThresholds t;  // low 2000, normal 5000, high 8000, rejection 4000
  struct Case {
    uint32_t confidence;
    int8_t expected;
  };
  const Case cases[] = {{0, SP_LOW_CONFIDENCE},     {1999, SP_LOW_CONFIDENCE},   {4999, SP_LOW_CONFIDENCE},
                        {5000, SP_NORMAL_CONFIDENCE}, {7999, SP_NORMAL_CONFIDENCE}, {8000, SP_HIGH_CONFIDENCE},
                        {10000, SP_HIGH_CONFIDENCE}};
  for (const Case& c : cases) EXPECT_EQ(ConfidenceClass(c.confidence, t), c.expected) << c.confidence;
  // Normal below low still makes everything below low a low class.
  EXPECT_EQ(ConfidenceClass(2500, CConfidenceThresholds(3000, 2000, 9000, 0)), SP_LOW_CONFIDENCE);
  EXPECT_FLOAT_EQ(EngineConfidence(8000), 0.8f);
}

class PhraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qtest::startObjects(), 0u);
    values = std::make_unique<sapi5::WordValueTable>(qtest::objectHeap());
    ASSERT_TRUE(values->add(entries, 3, &first));
  }
  void TearDown() override {
    values.reset();
    qtest::stopObjects();
  }

  // An utterance of rule <R1a> over the given items.
  ResultInfo utterance(uint32_t confidence, uint32_t start, uint32_t end) {
    ResultInfo info{};
    info.confidence = confidence;
    info.start = start;
    info.end = end;
    info.ruleId = u"<R1a>";
    info.itemCount = uint32_t(items.size());
    info.items = items.data();
    return info;
  }
  GrmResultItem word(uint32_t entry, uint32_t start, uint32_t end, uint32_t confidence) {
    cells.push_back(std::make_unique<GrmResultEntry>(GrmResultEntry{first + entry, u"x", 0, confidence, 0}));
    return GrmResultItem{cells.back().get(), start, end, 0, 0, 1};
  }

  sapi5::TransitionEntry entries[3] = {{1, 0x101, 1, 0, 0}, {2, 0x102, 1, 0, 0}, {3, 0x103, 1, 0, 0}};
  uint32_t first = 0;
  std::unique_ptr<sapi5::WordValueTable> values;
  std::vector<std::unique_ptr<GrmResultEntry>> cells;
  std::vector<GrmResultItem> items;
  FakeSite site;
  CConfidenceThresholds thresholds;
};

TEST_F(PhraseTest, PathAndParseRecordFromTheUtterance) {
  GrmResultEntry tagCell{sapi5::kNoWordValue, u"S0", 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
  items = {word(0, 100, 400, 8000), GrmResultItem{&tagCell, 400, 400, 0, 1, 1}, word(2, 400, 1000, 4999)};
  // Speech was heard at byte 1400 of the stream, after the utterance's first
  // word began (restart base 1000 + 2 x 100 = 1200): the phrase starts at
  // 1400 and the first word's offset is clamped at 0.
  SapiRecogPhrase phrase(&site, utterance(6000, 100, 1000), thresholds, *values, 1000, 1400);
  ASSERT_EQ(phrase.Open(), S_OK);
  EXPECT_FALSE(phrase.IsRejected());
  ASSERT_EQ(site.parses.size(), 1u);
  const RecordedParse& p = site.parses[0];
  EXPECT_EQ(p.info.cbSize, sizeof(SPPARSEINFO));
  EXPECT_EQ(uint32_t(p.info.hRule), 0x1Au);
  EXPECT_EQ(p.info.ullAudioStreamPosition, 1400u);
  EXPECT_EQ(p.info.ulAudioSize, 1800u);
  EXPECT_EQ(p.info.fHypothesis, 0);
  // The tag has no transition: two words in the path.
  ASSERT_EQ(p.path.size(), 2u);
  EXPECT_EQ(phrase.GetElementCount(), 2u);
  EXPECT_EQ(uint32_t(p.path[0].hTransition), 0x101u);
  EXPECT_EQ(p.path[0].elem.ulAudioStreamOffset, 0u);
  EXPECT_EQ(p.path[0].elem.ulAudioSizeBytes, 600u);
  EXPECT_EQ(p.path[0].elem.ActualConfidence, SP_HIGH_CONFIDENCE);
  EXPECT_FLOAT_EQ(p.path[0].elem.SREngineConfidence, 0.8f);
  EXPECT_EQ(p.path[0].elem.bDisplayAttributes, SPAF_ONE_TRAILING_SPACE);
  EXPECT_EQ(uint32_t(p.path[1].hTransition), 0x103u);
  EXPECT_EQ(p.path[1].elem.ulAudioStreamOffset, 2 * 400u - 400u);
  EXPECT_EQ(p.path[1].elem.ActualConfidence, SP_LOW_CONFIDENCE);

  // The top rule carries the utterance's confidences.
  sapi::host::PhraseData data;
  ASSERT_EQ(sapi::host::readPhrase(phrase.GetPhraseBuilder(), &data), S_OK);
  EXPECT_FLOAT_EQ(data.rule.engineConfidence, 0.6f);
  EXPECT_EQ(data.rule.confidence, SP_NORMAL_CONFIDENCE);
  EXPECT_EQ(phrase.Close(), S_OK);
  EXPECT_EQ(phrase.GetPhraseBuilder(), nullptr);
}

TEST_F(PhraseTest, RejectionAndTheParseAnswers) {
  items = {word(1, 0, 50, 3000)};
  // Below the absolute rejection (4000) though above low (2000): rejected,
  // with its phrase all the same.
  SapiRecogPhrase rejected(&site, utterance(3999, 0, 50), thresholds, *values, 0, 0);
  EXPECT_EQ(rejected.Open(), S_OK);
  EXPECT_TRUE(rejected.IsRejected());
  EXPECT_NE(rejected.GetPhraseBuilder(), nullptr);
  EXPECT_FALSE(SapiRecogPhrase(&site, utterance(4000, 0, 50), thresholds, *values, 0, 0).IsRejected());

  struct Case {
    HRESULT parse;
    const char16_t* rule;
    HRESULT open;
    size_t parses;
  };
  const Case cases[] = {{SP_NO_PARSE_FOUND, u"<R1a>", SP_NO_PARSE_FOUND, 1},
                        {E_INVALIDARG, u"<R1a>", E_INVALIDARG, 1},
                        // A rule the server never named is not handed to the runtime.
                        {S_OK, u"digits", E_INVALIDARG, 0},
                        {S_OK, nullptr, E_INVALIDARG, 0}};
  for (const Case& c : cases) {
    site.parses.clear();
    site.parseAnswer = c.parse;
    ResultInfo info = utterance(9000, 0, 50);
    info.ruleId = c.rule;
    SapiRecogPhrase phrase(&site, info, thresholds, *values, 0, 0);
    EXPECT_EQ(phrase.Open(), c.open);
    EXPECT_EQ(phrase.GetPhraseBuilder(), nullptr);
    EXPECT_EQ(site.parses.size(), c.parses);
    EXPECT_EQ(phrase.Close(), S_OK);
  }
}

}  // namespace
}  // namespace qtest
