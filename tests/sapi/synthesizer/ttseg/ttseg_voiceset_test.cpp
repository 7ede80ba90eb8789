/*
 * Checks how requests for a language, voice, coder or document type are completed, validated and
 * turned into loaded components. A request is gathered in the pending container, checked against
 * the known components, and only then loaded and made current, so a refused one must leave the
 * earlier set working. The tests observe this from three sides: the current parameters, the keys
 * of the loaded components, and the journal in which the recording components note their calls.
 * Later tests call the switches used during a speak directly.
 */
#include <gtest/gtest.h>

#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_fixture.h"

namespace {

using ttsegtest::journal;

class TtsegVoiceSetTest : public qtest::TtsegTest {
 protected:
  void SetUp() override {
    TtsegTest::SetUp();
    openClass();
  }
  // Clears the journal after opening, so that the tests see only the events they cause themselves.
  void openEnglish() {
    ASSERT_EQ(open({text(kTtsegLanguage, "English")}), 0u);
    journal().clear();
  }
  // Puts the voice set in force on one line, so one comparison covers every part of it.
  std::string voiceSet() const {
    return current("language") + "/" + current("langcode") + " " + current("voice") + " " + current("reduction") +
           " " + current("coder") + " " + current("frequency");
  }
  // Validation alone, on a pending container holding the given texts.
  QxResult check(std::initializer_list<std::pair<const char*, const char*>> pending, uint32_t* languageChanged,
                 uint32_t* vfChanged) {
    // Drops what an earlier check left behind, since validation writes the values it completes
    // into this same container.
    paramc_ParamRemoveAll(self()->pendingParams);
    for (auto [name, value] : pending) ttseg::storeText(self()->pendingParams, name, value, ttseg::kModeDefault);
    keys = ttseg::ComponentKeys{};
    // Nothing is loaded or committed here; the component keys found are left in the member for the
    // test to read.
    return ttseg_CheckVoiceSet(record, self()->pendingParams, languageChanged, vfChanged, &keys, 0, nullptr,
                               nullptr, ttseg::kModeDefault);
  }
  std::string pending(const char* name) const {
    ttseg::Text t;
    // A value that cannot be read and one that is absent both give "(none)".
    return ttseg::readText(self()->pendingParams, name, &t) == 0 && t.present ? t.s : "(none)";
  }

  ttseg::ComponentKeys keys{};
};

TEST_F(TtsegVoiceSetTest, ALanguageAloneTakesTheVoiceAndDocumentTypeOfHighestPriority) {
  openEnglish();
  EXPECT_EQ(voiceSet(), "English/enu bert full pcm 22");
  EXPECT_EQ(current("bitrate"), "352");
  EXPECT_EQ(current("overheadframe"), "2");
  EXPECT_EQ(current("typeofdoc"), "Text");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
  EXPECT_TRUE(qtest::LogLines::has("TTSEG OpenParts: OpenParts successful"));
}

TEST_F(TtsegVoiceSetTest, AVoiceAloneGivesItsLanguage) {
  ASSERT_EQ(open({text(kTtsegVoice, "karl")}), 0u);
  EXPECT_EQ(voiceSet(), "German/deu karl full pcm 22");
  EXPECT_EQ(loaded(), "pp/text/deu g2p/deu vf/deu/karl/full");
  // A voice of another language brings its language, and that language's
  // document type of highest priority.
  ASSERT_EQ(set({text(kTtsegVoice, "Anna")}), 0u);
  // The parameter keeps the spelling of the request, Anna, while the component key below keeps
  // that of the component, anna.
  EXPECT_EQ(voiceSet(), "English/enu Anna full pcm 22");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/anna/full");
}

TEST_F(TtsegVoiceSetTest, RequestsThatNameNoVoiceSet) {
  openEnglish();
  // The result given to the single parameters of a refused request. The call itself may return a
  // more specific one.
  const QxResult nothing = qx::result(0x81202000);
  struct Case {
    const char* what;
    std::vector<TtsegParam> list;
    QxResult result;
  };
  const std::vector<Case> cases = {
      {"22 kHz is not on lpc's list", {text(kTtsegVoice, "anna"), text(kTtsegCoder, "lpc"), number(kTtsegFrequency, 22)},
       nothing},
      {"no encrypted speech database of anna", {text(kTtsegVoice, "anna"), text(kTtsegCoder, "encrypt")},
       qx::result(0x81202014)},
      {"an unknown language", {text(kTtsegLanguage, "Klingon")}, nothing},
      {"an unknown voice", {text(kTtsegVoice, "zoe")}, qx::result(0x81202014)},
      {"a voice of another language than the one asked for",
       {text(kTtsegLanguage, "German"), text(kTtsegVoice, "anna")}, qx::result(0x81202007)},
      {"a French voice set", {text(kTtsegLanguage, "French")}, qx::result(0x81202014)},
      {"an unknown document type", {text(kTtsegTypeOfDoc, "Poetry")}, nothing},
      {"an unknown markup", {text(kTtsegTypeOfMarkup, "Klingon")}, nothing},
  };
  // All cases run on one instance. Each must leave the English set untouched, which is also the
  // starting point of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(set(c.list), c.result);
    // Every parameter of the list is marked, including those that would have been valid alone.
    for (uint32_t r : results) EXPECT_EQ(r, nothing);
    EXPECT_EQ(voiceSet(), "English/enu bert full pcm 22");
    EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
    // The refusal comes before anything is unloaded: the voice font was never closed, not closed
    // and opened again.
    EXPECT_FALSE(journal().hasPrefix("vf.close#"));
  }
  EXPECT_TRUE(qtest::LogLines::has("TTSEG OpenParts: CheckValidity failed"));
  // "*" takes every frequency.
  ASSERT_EQ(set({text(kTtsegVoice, "anna"), text(kTtsegCoder, "wide"), number(kTtsegFrequency, 22)}), 0u);
  EXPECT_EQ(voiceSet(), "English/enu anna full wide 22");
}

TEST_F(TtsegVoiceSetTest, TheVoiceInForceAgainLoadsNothing) {
  openEnglish();
  // The addresses are kept because equal keys alone would not reveal a component that was closed
  // and loaded again.
  const void* instances[] = {self()->pp.instance, self()->g2p.instance, self()->vf.instance};
  // The same voice named in three ways: alone, in other letter case with its language, and with
  // every part spelled out.
  for (const std::vector<TtsegParam>& list :
       {std::vector<TtsegParam>{text(kTtsegVoice, "bert")}, {text(kTtsegVoice, "BERT"), text(kTtsegLanguage, "english")},
        {text(kTtsegVoice, "bert"), text(kTtsegReduction, "full"), text(kTtsegCoder, "pcm"),
         number(kTtsegFrequency, 22), text(kTtsegTypeOfDoc, "Text")}}) {
    ASSERT_EQ(set(list), 0u);
    EXPECT_TRUE(journal().events.empty()) << journal().last();
    EXPECT_EQ(self()->pp.instance, instances[0]);
    EXPECT_EQ(self()->g2p.instance, instances[1]);
    EXPECT_EQ(self()->vf.instance, instances[2]);
  }
  // Starting from 9 shows that the check itself writes the zeros.
  uint32_t languageChanged = 9, vfChanged = 9;
  ASSERT_EQ(check({{"voice", "bert"}}, &languageChanged, &vfChanged), 0u);
  EXPECT_EQ(languageChanged, 0u);
  EXPECT_EQ(vfChanged, 0u);
  // An empty voice font key goes with an unchanged font, while the other two keys are filled in
  // even though nothing changed.
  EXPECT_STREQ(keys.vf, "");
  EXPECT_STREQ(keys.g2p, "g2p/enu");
  EXPECT_STREQ(keys.pp, "pp/text/enu");
  EXPECT_EQ(pending("coder"), "pcm");  // the values in force complete the request
  EXPECT_EQ(pending("bitrate"), "352");
}

TEST_F(TtsegVoiceSetTest, ValidationCompletesTheRequest) {
  openEnglish();
  uint32_t languageChanged = 0, vfChanged = 0;
  // A language code alone names its language.
  ASSERT_EQ(check({{"langcode", "deu"}}, &languageChanged, &vfChanged), 0u);
  EXPECT_EQ(languageChanged, 1u);
  EXPECT_EQ(vfChanged, 1u);
  // The code alone was given; the language name and a voice have been added to the pending
  // container.
  EXPECT_EQ(pending("language"), "German");
  EXPECT_EQ(pending("voice"), "karl");
  EXPECT_STREQ(keys.vf, "vf/deu/karl/full");
  EXPECT_STREQ(keys.pp, "pp/text/deu");
  // A code no language carries is refused.
  EXPECT_EQ(check({{"langcode", "xyz"}}, &languageChanged, &vfChanged), qx::result(0x81202000));
  // Another coder of the same voice font changes its parameters, not its key.
  ASSERT_EQ(check({{"coder", "wide"}}, &languageChanged, &vfChanged), qx::result(0x81202014));  // bert has none
  ASSERT_EQ(set({text(kTtsegVoice, "anna")}), 0u);
  ASSERT_EQ(check({{"coder", "wide"}}, &languageChanged, &vfChanged), 0u);
  // The flag reports changed voice font parameters as well as a different font, so it is set
  // although the key stays the same.
  EXPECT_EQ(vfChanged, 1u);
  EXPECT_STREQ(keys.vf, "vf/enu/anna/full");
  EXPECT_EQ(pending("frequency"), "22");
  // Committed, the loaded voice font is handed the new values and applies them.
  journal().clear();
  ASSERT_EQ(set({text(kTtsegCoder, "wide")}), 0u);
  // Just these two events, so the font was neither closed nor opened again.
  EXPECT_EQ(journal().events.size(), 2u);
  EXPECT_TRUE(journal().has("vf.setparams"));
  EXPECT_EQ(journal().last(), "vf.apply");
  EXPECT_EQ(voiceSet(), "English/enu anna full wide 22");
}

TEST_F(TtsegVoiceSetTest, AFullOnlyVoiceTakesTheReductionOfItsBestSpeechDatabase) {
  openEnglish();
  ASSERT_EQ(set({text(kTtsegVoice, "bert"), text(kTtsegReduction, "red")}), 0u);
  // Only the reduction was asked for; the coder and frequency moved with it to those of a matching
  // speech database.
  EXPECT_EQ(voiceSet(), "English/enu bert red encrypt 8");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/red");
  ASSERT_EQ(set({text(kTtsegVoice, "anna")}), 0u);
  // The reduction, coder and frequency in force are not held against the new voice. All three give
  // way to values that anna has.
  EXPECT_EQ(voiceSet(), "English/enu anna full pcm 22");
  EXPECT_EQ(current("bitrate"), "352");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/anna/full");
}

TEST_F(TtsegVoiceSetTest, AVoiceFontThatFailsToOpenLeavesThePreviousSet) {
  openEnglish();
  // An unrelated value set beforehand, to show that the failed change does not disturb it.
  ASSERT_EQ(set({number(kTtsegVolume, 33)}), 0u);
  // The call returns the component's own error, while the parameter gets the general one.
  EXPECT_EQ(set({text(kTtsegVoice, "carl")}), ttsegtest::kRefused);
  EXPECT_EQ(results[0], qx::result(0x81202000));
  EXPECT_TRUE(journal().hasPrefix("vf.refused"));
  EXPECT_TRUE(qtest::LogLines::has("TTSEG OpenParts: OpenParts failed, crippled : 0"));
  EXPECT_EQ(voiceSet(), "English/enu bert full pcm 22");
  EXPECT_EQ(current("volume"), "33");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
  // The last container handed to a voice font must be the instance's current one, not the pending
  // one of the failed request.
  EXPECT_EQ(journal().lastVfParams, self()->current);
  // The instance's transcoder still follows its parameter.
  ASSERT_EQ(set({number(kTtsegInputCharset, 5)}), 0u);
  // Starts at 0, so the 5 below can only come from the call.
  TtsegParam p = number(kTtsegInputCharset, 0);
  uint16_t count = 1;
  ASSERT_EQ(ttseg_GetParams(instance, &p, &count), 0u);
  EXPECT_EQ(p.value, 5);
}

TEST_F(TtsegVoiceSetTest, MarkupParsers) {
  openEnglish();
  ASSERT_EQ(set({text(kTtsegTypeOfMarkup, "4sml")}), 0u);
  EXPECT_STREQ(self()->markupKey, "mparser/4sml");
  ASSERT_NE(self()->markup, nullptr);
  // The parser has been given a transcoder object as well as being opened.
  EXPECT_NE(self()->markup->xcoderObject.ptr, nullptr);
  EXPECT_TRUE(journal().has("mprs.open"));
  EXPECT_EQ(current("typeofmarkup"), "4sml");
  EXPECT_FALSE(journal().hasPrefix("pp.close#"));  // only the markup changed

  ASSERT_EQ(set({text(kTtsegTypeOfMarkup, "Standard")}), 0u);
  // Standard stands for having no parser at all: the pointer is null and the key holds the word
  // itself.
  EXPECT_EQ(self()->markup, nullptr);
  EXPECT_STREQ(self()->markupKey, "Standard");
  EXPECT_TRUE(journal().has("mprs.end", "1"));
  EXPECT_TRUE(journal().has("mprs.close"));

  EXPECT_EQ(set({text(kTtsegTypeOfMarkup, "Broken")}), qx::result(0x81202014));
  EXPECT_EQ(results[0], qx::result(0x81202000));
  // The failed parser leaves the key and the parameter at the previous value, so the two still
  // agree.
  EXPECT_STREQ(self()->markupKey, "Standard");
  EXPECT_EQ(current("typeofmarkup"), "Standard");
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
  EXPECT_TRUE(qtest::LogLines::has("TTSEG OpenParts: OpenParts failed, crippled : 0"));
}

TEST_F(TtsegVoiceSetTest, CustomDictionaries) {
  openEnglish();
  // An unload the component does not know still succeeds.
  ASSERT_EQ(set({text(kTtsegLoadCustomG2p, "names"), text(kTtsegUnloadCustomG2p, "places")}), 0u);
  EXPECT_TRUE(journal().has("g2p.load", "names"));
  EXPECT_TRUE(journal().has("g2p.unload", "places"));

  struct Case {
    const char* name;
    QxResult result;
  };
  // The first two names come back as an invalid parameter value, while badwords returns a
  // different error unchanged.
  for (const Case c : {Case{"namen", qx::result(0x81202007)}, Case{"nothere", qx::result(0x81202007)},
                       Case{"badwords", 0x8F000002u}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set({number(kTtsegPitch, 50), text(kTtsegLoadCustomG2p, c.name)}), c.result);
    // Index 1 is the dictionary, since the pitch comes first in the list.
    EXPECT_EQ(results[1], qx::result(0x81202000));
    EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
  }
  EXPECT_TRUE(qtest::LogLines::has("Load invalid custom G2P (nothere)"));

  std::vector<TtsegParam> many;
  for (int i = 0; i < 33; ++i) many.push_back(text(kTtsegLoadCustomG2p, "names"));
  EXPECT_EQ(set(many), qx::result(0x8120200A));
  // Index 32 is the 33rd load, the one that goes over the limit.
  EXPECT_EQ(results[32], qx::result(0x8120200A));

  // One command by parameter id, as the module offers it.
  EXPECT_EQ(ttseg_CustomG2pCommand(self(), 100, nullptr), 0u);
  // Id 100 resets the dictionaries and needs no name; an id that is not a known command is refused
  // below.
  EXPECT_EQ(journal().last(), "g2p.reset");
  EXPECT_EQ(ttseg_CustomG2pCommand(self(), 7, "names"), qx::result(0x81202001));
}

TEST_F(TtsegVoiceSetTest, DocumentTypeSwitch) {
  openEnglish();
  ASSERT_EQ(set({number(kTtsegMarkerMode, 511)}), 0u);
  journal().clear();
  const void* pp = self()->pp.instance;
  // Keys are compared without regard to case, so this is the type already loaded: the component is
  // reset and initialised again but keeps its instance.
  ASSERT_EQ(ttseg_SwitchPreprocessor(self(), "pp/TEXT/enu"), 0u);
  EXPECT_EQ(self()->pp.instance, pp);
  EXPECT_EQ(journal().events.size(), 2u);
  EXPECT_TRUE(journal().has("pp.reset", "1"));
  EXPECT_EQ(journal().last(), "pp.reinit");

  ASSERT_EQ(ttseg_SwitchPreprocessor(self(), "pp/EMail/enu"), 0u);
  EXPECT_EQ(loaded(), "pp/email/enu g2p/enu vf/enu/bert/full");
  EXPECT_TRUE(journal().has("pp.close"));
  // A newly loaded pre-processor knows nothing of earlier settings, so the marker mode set above
  // is passed on to it last.
  EXPECT_EQ(journal().last(), "pp.param 129=511");
  EXPECT_EQ(current("typeofdoc"), "EMail");  // for this speak only
  // Done by hand because no speak runs here. It restores the parameter only; the e-mail
  // pre-processor stays loaded, as the check after the failed switch shows.
  ASSERT_EQ(paramc_ParamResetAllToDefault(self()->current), 0u);
  EXPECT_EQ(current("typeofdoc"), "Text");

  EXPECT_EQ(ttseg_SwitchPreprocessor(self(), "pp/none/enu"), qx::result(0x8150200D));
  EXPECT_EQ(loaded(), "pp/email/enu g2p/enu vf/enu/bert/full");
  // This key has 3 + 57 + 4 = 64 characters and gets another error than a key that merely names no
  // component.
  EXPECT_EQ(ttseg_SwitchPreprocessor(self(), ("pp/" + std::string(57, 'x') + "/enu").c_str()),
            qx::result(0x81202007));
}

TEST_F(TtsegVoiceSetTest, VoiceSwitch) {
  openEnglish();
  // The voice in force under another letter case: its font is only initialised again.
  ASSERT_EQ(ttseg_SwitchVoice(self(), "Bert"), 0u);
  EXPECT_EQ(journal().last(), "vf.reinit");
  ASSERT_EQ(ttseg_SwitchVoice(self(), "anna"), 0u);
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/anna/full");
  EXPECT_EQ(current("voice"), "anna");
  // Only for the speak: the default layer keeps the voice of the instance.
  ASSERT_EQ(paramc_ParamResetAllToDefault(self()->current), 0u);
  EXPECT_EQ(current("voice"), "bert");
  EXPECT_EQ(ttseg_SwitchVoice(self(), std::string(51, 'v').c_str()), qx::result(0x81202007));
  // A voice nobody has changes nothing and is no failure of the switch.
  EXPECT_EQ(ttseg_SwitchVoice(self(), "zoe"), 0u);
  // The font is still anna although the voice parameter was reset to bert above, because the reset
  // does not load components.
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/anna/full");
}

}  // namespace
