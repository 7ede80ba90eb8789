/*
 * Checks how a sentence's text, with its escape sequences, and its position markers are merged
 * into one ordered list of words, pauses, prosody changes and marker references. The expected
 * plans are written in the short form that shown() builds.
 */
#include <gtest/gtest.h>

#include "platform/ttscore/sentence_plan.h"

namespace {

using ttscore::Plan;
using ttscore::PlanItem;

// The plan in short: words as they are, markers as "#<index>", pauses as
// "_<ms>", prosody as "r<rate>v<volume>", spelling as "S+"/"S-", emphasis
// as "!".
std::string shown(const Plan& plan) {
  std::string out;
  for (const PlanItem& i : plan.items) {
    if (!out.empty()) out += ' ';
    switch (i.kind) {
      case PlanItem::kMarker: out.append("#").append(std::to_string(i.marker)); break;
      case PlanItem::kWord: out += std::string(i.word); break;
      case PlanItem::kPause: out.append("_").append(std::to_string(i.pause)); break;
      case PlanItem::kProsody:
        out.append("r").append(std::to_string(i.prosody.rate)).append("v").append(std::to_string(i.prosody.volume));
        break;
      case PlanItem::kSpell: out += i.spelling ? "S+" : "S-"; break;
      case PlanItem::kEmphasis: out += "!"; break;
    }
  }
  return out;
}

TtsegOutMarker at(uint32_t type, uint32_t outPos, uint32_t value = 0) { return {type, 0, 0, outPos, 0, value}; }
// Bit 0x10000 of the value tells the start of a skipped region from its end.
TtsegOutMarker skip(uint32_t outPos, bool opens) { return at(16, outPos, 32 | (opens ? 0x10000u : 0)); }

TEST(SentencePlanTest, MarkersGoBeforeTheirWords) {
  const std::string text = "One \x1b\\rate=80\\ \x1b\"two \x1b\\pause=300\\ \x1b\\tn=spell\\ AB";
  // "two" starts at byte 17, after the rate and emphasis sequences, and its marker #3 still comes
  // before the emphasis. #4, of type 0x8002, yields no item, and #5, far past the end, is put
  // last.
  const TtsegOutMarker markers[] = {at(1, 0), at(2, 0), at(8, 4, 1), at(2, 17), at(0x8002, 17), at(2, 100)};
  const Plan plan = ttscore::planSentence(text, markers, 6);
  EXPECT_EQ(shown(plan), "#0 #1 One #2 r80v100 #3 ! two _300 S+ AB #5");
  EXPECT_TRUE(plan.sounds);
}

TEST(SentencePlanTest, SkippedRegionsGoByPosition) {
  const std::string text = "One two \x1b\\vol=50\\ three four";
  struct Case {
    std::vector<TtsegOutMarker> markers;
    const char* plan;
  };
  // Markers 0 and 1 stand before the opening one in the list but share its position 0, so they are
  // dropped too. The volume change inside the region is kept, because it must apply to "three".
  const Case cases[] = {
      // Opened at the start and closed at "three": what is at "three" is heard.
      {{at(1, 0), at(2, 0), skip(0, true), at(2, 4), at(8, 18, 3), at(2, 18), skip(18, false), at(2, 24)},
       "r50v50 #4 #5 three #7 four"},
      // Never closed: nothing is heard, and nothing sounds.
      {{at(1, 0), skip(0, true), at(2, 4)}, "r50v50"},
      {{}, "One two r50v50 three four"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    const Plan plan = ttscore::planSentence(text, c.markers.data(), uint32_t(c.markers.size()));
    EXPECT_EQ(shown(plan), c.plan);
  }
  // The plan still holds a prosody item here, but without a word to speak it does not sound.
  EXPECT_FALSE(ttscore::planSentence(text, cases[1].markers.data(), 3).sounds);
  EXPECT_FALSE(ttscore::planSentence("", nullptr, 0).sounds);
}

}  // namespace
