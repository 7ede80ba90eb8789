/*
 * Sets, reads back and resets the parameters of an open instance and checks each call at three
 * places: its return code, the result of each entry and the value in the parameter container.
 * Where a component takes part, the journal shows what it was told and when. Every test starts
 * from an instance opened for English, which gives it the text pre-processor and bert's full voice
 * font.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sapi/synthesizer/ttseg/ttseg_fixture.h"

namespace {

using ttsegtest::journal;

class TtsegParamsTest : public qtest::TtsegTest {
 protected:
  // The journal already holds the entries of this open when a test begins, so counts such as that
  // of the voice font opens start at one.
  void SetUp() override {
    TtsegTest::SetUp();
    openClass();
    ASSERT_EQ(open({text(kTtsegLanguage, "English")}), 0u);
  }

  // Reads one numeric parameter back.
  QxResult get(uint32_t id, uint16_t* value) {
    // Also works for ids that cannot be read: the value stays in the record, and the returned code
    // tells.
    TtsegParam p = number(id, 0);
    uint16_t count = 1;
    QxResult r = ttseg_GetParams(instance, &p, &count);
    *value = p.value;
    return r;
  }
  QxResult getText(uint32_t id, uint16_t size, std::string* out) {
    // For a text the value field carries the size of the buffer into the call. The buffer is one
    // byte longer than the size told and filled with '#', so the text ends properly only if the
    // call writes the NUL itself.
    std::vector<char> buffer(size + 1, '#');
    TtsegParam p = number(id, size);
    p.string = buffer.data();
    uint16_t count = 1;
    QxResult r = ttseg_GetParams(instance, &p, &count);
    *out = r == 0 ? std::string(buffer.data()) : "";
    return r;
  }
};

TEST_F(TtsegParamsTest, RangesOfTheDirectParameters) {
  // The rows share one instance and depend on their order: volume 101 is refused and leaves the
  // "0" of the row before it, and ratewpm 0 leaves "1000". "(none)" marks a parameter that has no
  // value after the open.
  struct Case {
    uint32_t id;
    int value;
    QxResult result;
    const char* name;
    const char* stored;  // the container's value afterwards
  };
  const QxResult range = qx::result(0x8120200F);
  const Case cases[] = {
      {kTtsegVolume, 0, 0, "volume", "0"},          {kTtsegVolume, 101, range, "volume", "0"},
      {kTtsegPitch, 0, range, "pitch", "50"},       {kTtsegPitch, 100, 0, "pitch", "100"},
      {kTtsegRate, 1, 0, "rate", "1"},              {kTtsegWaitFactor, 10, range, "waitfactor", "(none)"},
      {kTtsegWaitFactor, 9, 0, "waitfactor", "9"},  {kTtsegReadMode, 5, range, "readmode", "2"},
      {kTtsegPitchRelChange, -100, 0, "pitchrelchg", "-100"},
      {kTtsegRateRelChange, -101, range, "raterelchg", "(none)"},
      {kTtsegRateWpm, 1000, 0, "ratewpm", "1000"},  {kTtsegRateWpm, 0, range, "ratewpm", "1000"},
      {kTtsegVolumeRelChange, 100, 0, "volumerelchg", "100"},
      {kTtsegInputCharset, 7, range, "inputtypeofchar", "Standard"},
      {kTtsegInputCharset, 4, 0, "inputtypeofchar", "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "=" + std::to_string(c.value));
    // Negative values arrive as 16 bits and are read as signed: -100 travels as 65436 and is
    // stored as "-100".
    EXPECT_EQ(set({number(c.id, c.value)}), c.result);
    EXPECT_EQ(results[0], c.result);
    EXPECT_EQ(current(c.name), c.stored);
  }
  // The refused number is logged as it was meant, with its sign.
  EXPECT_TRUE(qtest::LogLines::has("Setting volume (101) error"));
  EXPECT_TRUE(qtest::LogLines::has("Setting relative change for speech rate (-101) error"));
}

TEST_F(TtsegParamsTest, ComponentsHearChangesThroughTheResourceRecord) {
  struct Heard {
    // The container hands the new value over as text, whatever the type of the parameter, so it
    // can be copied as a C string.
    static void notify(void* user, const char*, const void* value) {
      static_cast<std::string*>(user)->assign(static_cast<const char*>(value));
    }
  };
  std::string heard;
  // Goes through the record on purpose, as a component would, instead of through the instance.
  auto* params = static_cast<ParamContainer*>(record->paramContainer);
  ASSERT_EQ(paramc_ListenerAdd(params, "rate", &heard, nullptr, Heard::notify), 0u);
  ASSERT_EQ(set({number(kTtsegRate, 70)}), 0u);
  EXPECT_EQ(heard, "70");
  // Removed with the same name, user pointer and function as it was added. The string is local to
  // this test, while the container lives on until TearDown closes the instance.
  EXPECT_EQ(paramc_ListenerRemove(params, "rate", &heard, nullptr, Heard::notify), 0u);
}

TEST_F(TtsegParamsTest, AValueOutOfRangeEndsTheCallUnlessComponentsChanged) {
  // No component changed: the call ends at the bad entry.
  EXPECT_EQ(set({number(kTtsegPitch, 0), number(kTtsegVolume, 5)}), qx::result(0x8120200F));
  // The volume entry stood behind the bad one and was not reached, so the default of the open is
  // still there.
  EXPECT_EQ(current("volume"), "80");
  // A voice change came first: the later entries still apply.
  EXPECT_EQ(set({text(kTtsegVoice, "anna"), number(kTtsegPitch, 0), number(kTtsegVolume, 5)}), 0u);
  // The call returns 0 although its second entry failed. After a change of components, only the
  // result of each entry shows such a failure.
  EXPECT_EQ(results, (std::vector<uint32_t>{0, qx::result(0x8120200F), 0}));
  EXPECT_EQ(current("volume"), "5");
  EXPECT_EQ(current("voice"), "anna");
}

TEST_F(TtsegParamsTest, ComponentParametersAreCheckedBeforeAnythingChanges) {
  // Each case is compared with this one state, since none of them may change it.
  const std::string before = loaded();
  struct Case {
    TtsegParam p;
    QxResult result;
  };
  const Case cases[] = {
      {number(kTtsegFrequency, 12), qx::result(0x81202007)},
      {number(kTtsegTypeOfOutput, 2), qx::result(0x81202007)},
      {number(kTtsegJumpBack, -2), qx::result(0x8120200F)},
      {text(kTtsegLoadCustomG2p, std::string(40, 'n')), qx::result(0x81202007)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.id);
    // The code depends on the parameter: a jump of -2 is out of range with 0x8120200F, while the
    // others are invalid arguments with 0x81202007.
    EXPECT_EQ(set({c.p}), c.result);
    EXPECT_EQ(results[0], c.result);
    EXPECT_EQ(loaded(), before);
    // The one open is that of SetUp. A refused request may not even load a component for a moment
    // and drop it again.
    EXPECT_EQ(journal().countPrefix("vf.open#"), 1u);
  }
  // A zeroed record has a null string, which a text parameter has to refuse.
  TtsegParam nullText{};
  nullText.id = kTtsegVoice;
  EXPECT_EQ(set({nullText}), qx::result(0x81202007));
  EXPECT_TRUE(qtest::LogLines::has("Invalid frequency (12)"));
  EXPECT_TRUE(qtest::LogLines::has("Invalid jump value (-2)"));
}

TEST_F(TtsegParamsTest, ModesReachThePreprocessor) {
  EXPECT_EQ(set({number(kTtsegReadMode, 3), number(kTtsegMarkerMode, 511)}), 0u);
  EXPECT_TRUE(journal().has("pp.param", "135=3"));
  EXPECT_TRUE(journal().has("pp.param", "129=511"));
  EXPECT_EQ(current("readmode"), "3");
  EXPECT_EQ(current("markermode"), "511");
  // A mode that has been delivered moves from the pending slots to the applied ones: the marker
  // mode is now applied, and the read mode no longer pending.
  EXPECT_EQ(self()->applied.slot[ttseg::kMarkerSlot].value, 511);
  EXPECT_EQ(self()->pending.slot[ttseg::kReadSlot].value, ttseg::kUnset);
  // A new pre-processor hears the applied marker mode.
  ASSERT_EQ(set({text(kTtsegTypeOfDoc, "EMail")}), 0u);
  // Only the pre-processor is exchanged; the g2p and the voice font stay.
  EXPECT_EQ(loaded(), "pp/email/enu g2p/enu vf/enu/bert/full");
  // Being the last entry, the mode was sent after the new pre-processor had been loaded.
  EXPECT_EQ(journal().last(), "pp.param 129=511");
}

TEST_F(TtsegParamsTest, ReadingBack) {
  uint16_t value = 0;
  EXPECT_EQ(get(kTtsegVolume, &value), 0u);
  EXPECT_EQ(value, 80);
  EXPECT_EQ(get(kTtsegFrequency, &value), 0u);
  // Nobody set a frequency; 22 belongs to the speech database chosen for bert, as do the coder and
  // the reduction read below.
  EXPECT_EQ(value, 22);
  EXPECT_EQ(get(kTtsegJumpBack, &value), 0u);
  // Without a request there is no jump size, and the read succeeds with kUnset instead of failing.
  EXPECT_EQ(value, ttseg::kUnset);
  EXPECT_EQ(get(kTtsegZero27, &value), 0u);
  EXPECT_EQ(value, 0);
  // These ids cannot be read singly; a walk over all parameters passes over such an id instead of
  // ending there.
  for (uint32_t id : {1u, 15u, 21u, 29u}) EXPECT_EQ(get(id, &value), qx::result(0x81202001)) << id;

  std::string got;
  // "English" has 7 characters, so 8 bytes are just enough and 7 are one too few.
  EXPECT_EQ(getText(kTtsegLanguage, 8, &got), 0u);
  EXPECT_EQ(got, "English");
  EXPECT_EQ(getText(kTtsegLanguage, 7, &got), qx::result(0x81202009));  // no room for the NUL
  EXPECT_TRUE(qtest::LogLines::has("Buffer too small for language"));
  for (auto [id, expected] : {std::pair{kTtsegVoice, "bert"}, {kTtsegTypeOfDoc, "Text"}, {kTtsegCoder, "pcm"},
                              {kTtsegReduction, "full"}, {kTtsegTypeOfMarkup, "Standard"},
                              {kTtsegInputCharsetName, "Standard"}, {kTtsegEmpty25, ""}}) {
    EXPECT_EQ(getText(id, 40, &got), 0u) << id;
    EXPECT_EQ(got, expected) << id;
  }

  // The input character set, through the transcoder that follows it.
  ASSERT_EQ(set({number(kTtsegInputCharset, 1)}), 0u);
  EXPECT_EQ(get(kTtsegInputCharset, &value), 0u);
  EXPECT_EQ(value, 1);
  // The character set can be given by number or by name, and both lead to the same setting: after
  // the name ISO-8859-5 the number reads as 6.
  ASSERT_EQ(set({text(kTtsegInputCharsetName, "ISO-8859-5")}), 0u);
  EXPECT_EQ(get(kTtsegInputCharset, &value), 0u);
  EXPECT_EQ(value, 6);

  // A jump-back size becomes the applied one with the request.
  ASSERT_EQ(set({number(kTtsegJumpBack, 5)}), 0u);
  EXPECT_EQ(get(kTtsegJumpBack, &value), 0u);
  EXPECT_EQ(value, 5);
}

TEST_F(TtsegParamsTest, AskingForEveryParameter) {
  uint16_t count = 0;
  // A null list asks only how many records to provide.
  EXPECT_EQ(ttseg_GetParams(instance, nullptr, &count), 0u);
  EXPECT_EQ(count, 29);
  // The open gives the wait factor no value, and the walk below would end at it with an error.
  ASSERT_EQ(set({number(kTtsegWaitFactor, 3)}), 0u);  // no instance default
  std::vector<TtsegParam> all(29);
  std::vector<std::vector<char>> buffers(29, std::vector<char>(64));
  for (size_t i = 0; i < all.size(); ++i) {
    // The size of the buffer goes in here for the texts; a number overwrites it with its value.
    all[i].value = 64;
    all[i].string = buffers[i].data();
  }
  EXPECT_EQ(ttseg_GetParams(instance, all.data(), &count), 0u);
  // The records came with id 0 and the call fills the ids in. They begin at 2, so record i holds
  // id i + 2: volume, at index 5, is id 7.
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(all[i].id, i + 2);
  // The walk fills 27 records, ids 2 to 28, and leaves the remaining two of the 29 as they were.
  EXPECT_EQ(all[27].id, 0u);
  EXPECT_EQ(all[0].value, 22);  // frequency
  EXPECT_STREQ(all[1].string, "English");
  EXPECT_EQ(all[5].value, 80);  // volume
  EXPECT_EQ(all[6].value, 3);   // wait factor
  EXPECT_EQ(all[13].value, 64);  // id 15 has no value to read and is passed over
  EXPECT_STREQ(all[20].string, "pcm");
  EXPECT_EQ(all[22].value, 1);  // type of output
  EXPECT_EQ(ttseg_GetParams(instance, all.data(), nullptr), qx::result(0x81202007));
  // Without a wait factor the walk ends at it.
  ASSERT_EQ(paramc_ParamRemove(self()->current, "waitfactor"), 0u);
  // The first walk wrote the ids, so they are set back to 0 to ask for everything again.
  for (auto& p : all) p.id = 0;
  EXPECT_EQ(ttseg_GetParams(instance, all.data(), &count), qx::result(0x80002014));
  EXPECT_TRUE(qtest::LogLines::has("Getting waiting factor error"));
}

TEST_F(TtsegParamsTest, ResetGivesTheResetValues) {
  // Each parameter is first moved away from its reset value, so that a reset that does nothing is
  // noticed.
  ASSERT_EQ(set({number(kTtsegPitch, 9), number(kTtsegRate, 9), number(kTtsegVolume, 9),
                 number(kTtsegWaitFactor, 9), number(kTtsegReadMode, 4), number(kTtsegRateWpm, 9)}),
            0u);
  const uint32_t ids[] = {kTtsegPitch, kTtsegRate, kTtsegVolume, kTtsegWaitFactor, kTtsegReadMode, kTtsegRateWpm};
  uint32_t out[6];
  // Fills the results with a value that is no success, so an entry the reset does not write shows
  // up.
  std::memset(out, 0xFF, sizeof out);
  EXPECT_EQ(ttseg_ResetParams(instance, ids, 6, out), 0u);
  for (uint32_t r : out) EXPECT_EQ(r, 0u);
  // The reset values are not those of the open: the read mode goes to 1, where an open gives 2,
  // and the wait factor gets 2, where an open gives none. The words per minute are accepted with 0
  // but keep their 9.
  for (auto [name, value] : {std::pair{"pitch", "50"}, {"rate", "50"}, {"volume", "80"}, {"waitfactor", "2"},
                             {"readmode", "1"}, {"ratewpm", "9"}})
    EXPECT_EQ(current(name), value) << name;
  // The reset read mode also has to reach the pre-processor, not only the container.
  EXPECT_EQ(journal().last(), "pp.param 135=1");
  // The reset has to hand the instance back idle, or the close in TearDown would be refused.
  EXPECT_EQ(stateOf(self()), ttseg::kIdle);
}

}  // namespace
