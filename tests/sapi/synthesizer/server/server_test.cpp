// The installed text-to-speech server, created by the host from its voice
// token: plain text and SAPI markup spoken with events in the
// application's text, the site's actions (abort, skip, rate, volume), the
// token's settings and their errors, and reloading the configuration only
// once no voice lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_activation.h"
#include "platform/plat_codepage.h"
#include "platform/plat_installroot.h"
#include "platform/plat_registry.h"
#include "platform/sapi/host/phone_set.h"
#include "platform/sapi/host/tts_host.h"
#include "runtime/qx_edition.h"
#include "sapi/synthesizer/engine/tts_class_id.h"
#include "tests/support/test_support.h"
#include "tools/install/install_command.h"

namespace {

// No test writes this token, so the installation in SetUp has to register it. The second one is
// filled by the tests that need settings of their own.
constexpr char16_t kToken[] = u"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\QOLMTL_ENU_demo";
constexpr char16_t kOther[] = u"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\QOLMTL_test";

class ServerTest : public ::testing::Test {
 protected:
  // Each test installs the server into its own temporary root, so registry values and
  // configuration files changed by one test do not reach the next.
  void SetUp() override {
#ifndef QOLM_TTSCORE_ESPEAK
    // The skip returns from SetUp at once, so nothing is installed, but TearDown still runs.
    GTEST_SKIP() << "espeak-ng is not built";
#endif
    std::ostringstream out, err;
    install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, "", "", {QOLM_TTS_SERVER, QOLM_TTS_CORE, QOLM_TTS_LOGGING}};
    ASSERT_EQ(install::run({"--root", dir.path().string()}, io), 0) << err.str();
  }
  void TearDown() override {
    // The server is unloaded while its installation root is still in force; the root is reset only
    // afterwards, and the directory goes last, with the fixture.
    CoFreeUnusedLibraries();
    plat::useInstallRoot("");
  }

  // A token of the server's class with these values (name, text).
  void writeToken(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    // Only the class id is added to the values given. Values already under the key stay, so a test
    // that writes several sets must delete the key in between.
    plat::registrySeedString(plat::kHkeyLocalMachine, kOther, u"CLSID", com::guidText(tts::CLSID_QOLMTL_DvEngine));
    for (const auto& [name, value] : values) plat::registrySeedString(plat::kHkeyLocalMachine, kOther, name, value);
  }

  // The pointers refer to the host's own event list, so they are good only while the host lives
  // and its list does not change.
  static std::vector<const sapi::host::TtsEvent*> of(const sapi::host::TtsHost& h, uint16_t id) {
    std::vector<const sapi::host::TtsEvent*> out;
    for (const auto& e : h.events()) {
      if (e.event.eEventId == id) out.push_back(&e);
    }
    return out;
  }
  static std::vector<std::u16string> words(const sapi::host::TtsHost& h, const std::u16string& text,
                                           uint16_t id = SPEI_WORD_BOUNDARY) {
    std::vector<std::u16string> out;
    // Cuts the text by the event's offset and length, so a right word proves both. In "Hello
    // world." the second word has offset 6 and length 6, giving "world.". An offset past the end
    // of the text throws.
    for (const auto* e : of(h, id)) out.push_back(text.substr(size_t(e->event.lParam), size_t(e->event.wParam)));
    return out;
  }
  // Finds the loudest sample in little-endian 16-bit audio. The bytes 18 FC make FC18, which is
  // -1000 as int16_t and counts as 1000. Widening to int before abs keeps -32768 from overflowing,
  // and the loop bound ignores an odd last byte.
  static int peak(const sapi::host::TtsHost& h) {
    int p = 0;
    for (size_t i = 0; i + 1 < h.audio().size(); i += 2)
      p = std::max(p, std::abs(int(int16_t(h.audio()[i] | h.audio()[i + 1] << 8))));
    return p;
  }
  HRESULT speak(sapi::host::TtsHost& h, const std::u16string& text) {
    // 0x409 is the language id of US English.
    return h.speak(*sapi::host::plainText(text, 0x409));
  }

  qtest::TempDir dir;
};

TEST_F(ServerTest, SpeaksPlainTextWithEventsInTheApplicationsText) {
  sapi::host::TtsHost host;
  std::string why;
  ASSERT_EQ(host.open(kToken, &why), S_OK) << why;
  EXPECT_EQ(host.format().nSamplesPerSec, 22050u);
  const std::u16string text = u"Hello world. Good morning to you.";
  ASSERT_EQ(speak(host, text), S_OK);
  EXPECT_TRUE(host.protocolErrors().empty()) << host.protocolErrors().front();
  // The size is in bytes: at two bytes a sample and 22050 samples a second, the bound asks for at
  // least half a second.
  EXPECT_GT(host.audio().size(), 22050u) << "about two seconds of speech";
  EXPECT_GT(peak(host), 1000);
  // Sentence and word spans include the punctuation that ends them.
  EXPECT_EQ(words(host, text, SPEI_SENTENCE_BOUNDARY),
            (std::vector<std::u16string>{u"Hello world.", u"Good morning to you."}));
  EXPECT_EQ(words(host, text), (std::vector<std::u16string>{u"Hello", u"world.", u"Good", u"morning", u"to", u"you."}));
  const auto phonemes = of(host, SPEI_PHONEME);
  ASSERT_GT(phonemes.size(), 10u);
  // A phoneme without a phone in the table carries 0, so this counts the ones that were really
  // converted.
  EXPECT_GT(std::count_if(phonemes.begin(), phonemes.end(), [](auto* e) { return e->event.lParam > 0; }), 10)
      << "the phones of the conversion table";
  // A phoneme starts a piece that also has a viseme, while audio ahead of a block's first phoneme
  // has a viseme alone, so visemes outnumber phonemes.
  EXPECT_GT(of(host, SPEI_VISEME).size(), phonemes.size());
}

TEST_F(ServerTest, SpeaksMarkupWithBookmarksAndVolume) {
  sapi::host::TtsHost host;
  ASSERT_EQ(host.open(kToken, nullptr), S_OK);
  const std::u16string text = u"<volume level=\"30\">one <bookmark mark=\"7 up\"/>two</volume> three";
  sapi::host::MarkupError e;
  auto fragments = sapi::host::parseMarkup(text, 0x409, &e);
  ASSERT_TRUE(fragments) << e.message;
  ASSERT_EQ(host.speak(*fragments), S_OK);
  EXPECT_TRUE(host.protocolErrors().empty());
  // Event offsets count in the markup string, tags included, so the words are cut from the markup
  // and not from the spoken text.
  EXPECT_EQ(words(host, text), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  const auto marks = of(host, SPEI_TTS_BOOKMARK);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0]->text, u"7 up");
  // The number at the start of the mark's name: "7 up" gives 7.
  EXPECT_EQ(marks[0]->event.wParam, 7u);
  const auto wordEvents = of(host, SPEI_WORD_BOUNDARY);
  // 4410 bytes are a tenth of a second. The word "two" may start no later than that after the
  // bookmark.
  EXPECT_LE(wordEvents[1]->event.ullAudioStreamOffset, marks[0]->event.ullAudioStreamOffset + 4410)
      << "the bookmark stands before the second word's audio";
}

TEST_F(ServerTest, TheSitesActionsAbortSkipAndChangeRateAndVolume) {
  const std::u16string text = u"First sentence here. Second sentence here. Third sentence here.";
  uint64_t full = 0;
  int fullPeak = 0;
  {
    // One undisturbed speak gives the length and loudness that the cases below are measured
    // against.
    sapi::host::TtsHost host;
    ASSERT_EQ(host.open(kToken, nullptr), S_OK);
    ASSERT_EQ(speak(host, text), S_OK);
    full = host.audio().size();
    fullPeak = peak(host);
  }
  struct Case {
    const char* name;
    sapi::host::TtsActions actions;
  };
  // The values after the flags are rate, volume and sentences to skip. The skip case leaves rate 0
  // and volume 100 alone and skips one sentence, fast sets rate 10 and quiet sets volume 20.
  for (const Case& c : {Case{"abort", {4000, SPVES_ABORT}}, Case{"skip", {4000, SPVES_SKIP, 0, 100, 1}},
                        Case{"fast", {0, SPVES_RATE, 10}}, Case{"quiet", {0, SPVES_VOLUME, 0, 20}}}) {
    sapi::host::TtsHost host;
    ASSERT_EQ(host.open(kToken, nullptr), S_OK) << c.name;
    host.scheduleActions(c.actions);
    // An aborted speak also ends with S_OK: stopping at the site's request is not an error.
    ASSERT_EQ(speak(host, text), S_OK) << c.name;
    EXPECT_TRUE(host.protocolErrors().empty()) << c.name << ": " << host.protocolErrors().front();
    const std::string name = c.name;
    if (name == "abort") {
      // 30000 bytes are about 0.7 seconds, too short for the three sentences.
      EXPECT_LT(host.audio().size(), 30000u);
    }
    if (name == "skip") {
      // The skip is reported once, with the one sentence asked for, and speech then goes on, so
      // the third sentence is still the last one announced.
      EXPECT_EQ(host.speaks().back().completedSkips, (std::vector<int32_t>{1}));
      EXPECT_LT(host.audio().size(), full * 8 / 10);
      EXPECT_EQ(words(host, text, SPEI_SENTENCE_BOUNDARY).back(), u"Third sentence here.");
    }
    if (name == "fast") {
      EXPECT_LT(host.audio().size(), full * 8 / 10);
    }
    if (name == "quiet") {
      EXPECT_LT(peak(host), fullPeak / 2);
    }
  }
}

TEST_F(ServerTest, PlainTextThatIsSpeechMarkupIsReadByTheMarkupParser) {
  sapi::host::TtsHost host;
  ASSERT_EQ(host.open(kToken, nullptr), S_OK);
  ASSERT_EQ(speak(host, u"<?xml version=\"1.0\"?><speak>Hello markup world.</speak>"), S_OK);
  const size_t markup = host.audio().size();
  EXPECT_GT(markup, 22050u) << "the words, not the tags, are spoken";
  ASSERT_EQ(speak(host, u"Plain again."), S_OK);
  // The host's audio grows from one speak to the next, so the second text is measured by what it
  // adds: 11025 bytes, a quarter of a second.
  EXPECT_GT(host.audio().size(), markup + 11025);
  EXPECT_EQ(words(host, u"Plain again.").back(), u"again.") << "back to the engine text";
  EXPECT_TRUE(host.protocolErrors().empty());
}

TEST_F(ServerTest, AWordWithAPartOfSpeechIsSpokenAsTheLexiconPronouncesIt) {
  writeToken({{u"VoiceName", u"demo"}, {u"Language", u"English"}, {u"LangCode", u"ENU"}, {u"Frequency", u"22"}});
  // Seeded separately because writeToken writes strings only. It must be in place before the token
  // is opened.
  plat::registrySeedDword(plat::kHkeyLocalMachine, kOther, u"UseSapiLexicon", 1);
  sapi::host::TtsHost host;
  std::vector<SPPHONEID> ids;
  std::string why;
  ASSERT_TRUE(sapi::host::PhoneSet::forLanguage(0x409)->parse(u"t ah m ey t ow", &ids, &why)) << why;
  // A pronunciation passed to a SAPI lexicon is an array of phone ids ended by 0.
  ids.push_back(0);
  ASSERT_EQ(host.lexicon().add(eLEXTYPE_USER, u"tomato", 0x409, SPPS_Noun, ids.data()), S_OK);
  ASSERT_EQ(host.open(kOther, &why), S_OK) << why;
  const std::u16string text = u"I like <partofspeech part=\"noun\">tomato</partofspeech> soup.";
  sapi::host::MarkupError e;
  auto fragments = sapi::host::parseMarkup(text, 0x409, &e);
  ASSERT_TRUE(fragments) << e.message;
  ASSERT_EQ(host.speak(*fragments), S_OK);
  EXPECT_TRUE(host.protocolErrors().empty());
  const auto spoken = words(host, text);
  // The word spoken by its phones still counts as one, so "soup." stays at index 3. A shift in the
  // offsets would show in the words on either side.
  ASSERT_EQ(spoken.size(), 4u);
  EXPECT_EQ(spoken[0], u"I");
  EXPECT_EQ(spoken[1], u"like");
  EXPECT_EQ(spoken[3], u"soup.") << "the words around the pronunciation keep their places";
  EXPECT_GT(host.audio().size(), 22050u);
}

TEST_F(ServerTest, TheObjectKeepsItsFirstToken) {
  sapi::host::TtsHost host;
  ASSERT_EQ(host.open(kToken, nullptr), S_OK);
  atl::ComPtr<ISpObjectWithToken> withToken;
  ASSERT_EQ(host.engine()->QueryInterface(ISpObjectWithToken::iid, withToken.putVoid()), S_OK);
  atl::ComPtr<ISpObjectToken> token;
  // GetObjectToken hands over a counted reference, which the ComPtr releases.
  ASSERT_EQ(withToken->GetObjectToken(token.put()), S_OK);
  EXPECT_NE(token.get(), nullptr);
  // A null token is a bad argument, whereas a null place for the result, tested last, is a bad
  // pointer.
  EXPECT_EQ(withToken->SetObjectToken(nullptr), E_INVALIDARG);
  EXPECT_EQ(withToken->SetObjectToken(token.get()), S_OK) << "the values are read again";
  EXPECT_EQ(withToken->GetObjectToken(nullptr), E_POINTER);
}

TEST_F(ServerTest, TheLanguagesMaxVolumeBoundsEveryVolume) {
  // The limit is stored as text under the key of the voice's language code, and is written before
  // the voice is opened.
  plat::registrySeedString(plat::kHkeyLocalMachine, u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL\\ENU", u"MaxVolume",
                           u"0");
  sapi::host::TtsHost host;
  ASSERT_EQ(host.open(kToken, nullptr), S_OK);
  ASSERT_EQ(speak(host, u"Nothing to hear."), S_OK);
  // A volume of 0 still delivers the audio, only scaled down to near silence, so the stream is not
  // empty. The peak is allowed a small remainder.
  EXPECT_FALSE(host.audio().empty());
  EXPECT_LT(peak(host), 50);
}

TEST_F(ServerTest, TokenSettingsAndTheirErrors) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char16_t*, const char16_t*>> values;
    bool opens;
    uint32_t rate;
  };
  // The failing cases differ from "full" in one value, missing or wrong, so the failure can be put
  // down to that value. In "full", the frequency text "22" means 22050 samples a second.
  const Case cases[] = {
      {"no_frequency", {{u"VoiceName", u"demo"}, {u"Language", u"English"}, {u"LangCode", u"ENU"}}, false, 0},
      {"full", {{u"VoiceName", u"demo"}, {u"Language", u"English"}, {u"LangCode", u"ENU"}, {u"Frequency", u"22"}}, true, 22050},
      {"no_langcode", {{u"VoiceName", u"demo"}, {u"Language", u"English"}, {u"Frequency", u"22"}}, false, 0},
      {"path_in_langcode", {{u"VoiceName", u"demo"}, {u"Language", u"English"}, {u"LangCode", u"..\\X"}, {u"Frequency", u"22"}}, false, 0},
      {"unknown_voice", {{u"VoiceName", u"nobody"}, {u"Language", u"English"}, {u"LangCode", u"ENU"}, {u"Frequency", u"22"}}, false, 0},
  };
  for (const Case& c : cases) {
    // Without this, values of the previous case would remain: "no_langcode" would find the
    // LangCode written by "full" and open.
    plat::regDeleteKey(plat::kHkeyLocalMachine, kOther);
    writeToken(c.values);
    sapi::host::TtsHost host;
    std::string why;
    const HRESULT hr = host.open(kOther, &why);
    EXPECT_EQ(SUCCEEDED(hr), c.opens) << c.name << ": " << why;
    if (c.opens) {
      EXPECT_EQ(host.format().nSamplesPerSec, c.rate) << c.name;
      // The refused flag must not spoil the voice: the next speak on the same host, with a flag it
      // knows, succeeds.
      EXPECT_EQ(host.speak(*sapi::host::plainText(u"a", 0x409), 1), E_INVALIDARG) << "an unknown speak flag";
      EXPECT_EQ(host.speak(*sapi::host::plainText(u"a", 0x409), SPF_NLP_SPEAK_PUNC), S_OK);
    }
  }
}

TEST_F(ServerTest, TheConfigurationIsReadAgainOnlyOnceNoVoiceLives) {
  // Held by pointer so that the voices can be released one at a time, at chosen points.
  auto first = std::make_unique<sapi::host::TtsHost>();
  ASSERT_EQ(first->open(kToken, nullptr), S_OK);
  auto second = std::make_unique<sapi::host::TtsHost>();
  ASSERT_EQ(second->open(kToken, nullptr), S_OK);
  first.reset();  // a voice released: the configuration is due again
  // Gives COM the chance to unload the server while the second voice still uses it. The speak that
  // follows would fail if the library or its components had gone.
  CoFreeUnusedLibraries();
  ASSERT_EQ(speak(*second, u"Still speaking."), S_OK);
  EXPECT_GT(peak(*second), 1000) << "the living voice keeps its components";
  // Now no voice is left, so opening the third one goes through the start with a fresh
  // configuration, and it must speak as well as the first.
  second.reset();
  sapi::host::TtsHost third;
  ASSERT_EQ(third.open(kToken, nullptr), S_OK);
  ASSERT_EQ(speak(third, u"Again."), S_OK);
  EXPECT_GT(peak(third), 1000);
}

TEST_F(ServerTest, TheServersLogEndsWhenItsStateIsDestroyed) {
  {
    // The installation's registration started the server, whose broker
    // holds it loaded: a first voice's end destroys that state and unloads it.
    sapi::host::TtsHost first;
    ASSERT_EQ(first.open(kToken, nullptr), S_OK);
  }
  // The diagnostic log at level 3 in the server's folder, read at the next start.
  const auto configFile = dir.path() / "qolm/tts/qxconfig.ini";
  std::stringstream config;
  config << std::ifstream(configFile).rdbuf();
  std::string lines = config.str();
  const std::string component = "logging=\\qolm\\tts\\logging.dll,logging_GetInterface\n";
  // The text must match the installed line exactly. Without this check a failed search would give
  // an invalid position to the insert below.
  ASSERT_NE(lines.find(component), std::string::npos);
  // The tags go directly behind the line of the component they belong to, and the rest of the
  // configuration stays as installed.
  lines.insert(lines.find(component) + component.size(),
               "tag@logging=LOG.DIAGNOSTIC,true\ntag@logging=LOG.DIAGNOSTIC.LEVEL,3\n"
               "tag@logging=LOG.DIAGNOSTIC.DIR,\\qolm\\tts\n");
  // The temporary stream closes at the end of this statement, so the new text is on disk before
  // the voice below starts the server.
  std::ofstream(configFile, std::ios::trunc) << lines;
  {
    // The host is confined to this block so that its voice is released before the libraries are
    // freed.
    sapi::host::TtsHost host;
    ASSERT_EQ(host.open(kToken, nullptr), S_OK);
    ASSERT_EQ(speak(host, u"Logged."), S_OK);
  }
  CoFreeUnusedLibraries();  // the last voice is gone: the state is destroyed
  // The log is opened only now, because the lines looked for are written while the voice and the
  // server's state come to their end.
  std::ifstream file(dir.path() / "qolm/tts/LOG.DIAGNOSTIC.log");
  std::stringstream log;
  log << file.rdbuf();
  const std::string text = log.str();
  EXPECT_NE(text.find("CTTSEngObj::FinalRelease : BEGIN"), std::string::npos) << text;
  // The CE 6 edition's end logs itself and the glue's class close; the CE 5
  // edition closes the logger before anything else and writes nothing more.
  EXPECT_EQ(text.find("TLSAPI5 3: Singleton::Destroy\n") != std::string::npos, !qx::kCe5) << text;
  EXPECT_EQ(text.find("TTSEG Class Close : End\n") != std::string::npos, !qx::kCe5) << text;
}

}  // namespace
