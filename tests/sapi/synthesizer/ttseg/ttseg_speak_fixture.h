#pragma once
// Speak-loop tests: a voice set over the stand-in core components (the
// pre-processor and markup parser, and the grapheme-to-phoneme component
// and voice font over espeak-ng, or the recording ones that speak tones
// where espeak-ng is not built), and an adapter that feeds the engine text
// as the server's input callback does and records what comes back, handing
// out buffers of 4000 samples and 256 markers.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/sapi/synthesizer/ttseg/ttseg_fixture.h"

namespace qtest {

struct Adapter {
  // Input: handed over in pieces two bytes short of the buffer, answering 5
  // at the end, as the server's engine object does.
  std::string text;
  size_t read = 0;
  // Output as it arrived.
  std::vector<int16_t> pcm;
  std::vector<TtsegOutMarker> markers;
  std::vector<uint16_t> codes;
  int dones = 0;
  std::vector<int16_t> pcmBuffer = std::vector<int16_t>(4000);
  std::vector<TtsegOutMarker> markerBuffer = std::vector<TtsegOutMarker>(256);
  // Called after every piece with audio or markers; its answer goes back.
  std::function<QxResult()> onPiece;
  std::function<void()> onInput;
  // Transcription.
  std::string phonemes;
  std::vector<TtsegOutMarker> phonemeMarkers;
  std::vector<uint32_t> pieceFlags;
  std::vector<char> textBuffer = std::vector<char>(64);
  std::vector<TtsegOutMarker> phonemeMarkerBuffer = std::vector<TtsegOutMarker>(16);
  std::vector<uint16_t> transcriptionCodes;

  static QxResult input(void* user, uint32_t* length, char* buffer) {
    auto* a = static_cast<Adapter*>(user);
    if (a->onInput) a->onInput();
    const size_t room = *length > 2 ? *length - 2 : 0;
    if (a->read >= a->text.size()) {
      *length = 0;
      return 5;
    }
    const size_t n = std::min(room, a->text.size() - a->read);
    std::copy_n(a->text.data() + a->read, n, buffer);
    a->read += n;
    *length = uint32_t(n);
    return 0;
  }

  static QxResult output(void* user, uint16_t code, int16_t** pcm, uint32_t* count, TtsegOutMarker** markers,
                         uint32_t* markerCount) {
    auto* a = static_cast<Adapter*>(user);
    a->codes.push_back(code);
    a->dones += code == 2;
    const bool data = (*pcm && *count) || (*markers && *markerCount);
    if (*pcm && *count) a->pcm.insert(a->pcm.end(), *pcm, *pcm + *count);
    if (*markers && *markerCount) a->markers.insert(a->markers.end(), *markers, *markers + *markerCount);
    *pcm = a->pcmBuffer.data();
    *count = uint32_t(a->pcmBuffer.size());
    *markers = a->markerBuffer.data();
    *markerCount = uint32_t(a->markerBuffer.size());
    return data && a->onPiece ? a->onPiece() : 0;
  }

  static QxResult transcription(void* user, uint16_t code, char** text, uint32_t* length,
                                TtsegOutMarker** markers, uint32_t* count) {
    auto* a = static_cast<Adapter*>(user);
    a->transcriptionCodes.push_back(code);
    if (*text && *length) a->phonemes.append(*text, *length);
    if (*markers && *count) a->phonemeMarkers.insert(a->phonemeMarkers.end(), *markers, *markers + *count);
    *text = a->textBuffer.data();
    *length = uint32_t(a->textBuffer.size());
    *markers = a->phonemeMarkerBuffer.data();
    *count = uint32_t(a->phonemeMarkerBuffer.size());
    return 0;
  }

  std::vector<TtsegOutMarker> ofType(uint32_t type) const {
    std::vector<TtsegOutMarker> out;
    for (const TtsegOutMarker& m : markers) {
      if (m.type == type) out.push_back(m);
    }
    return out;
  }
  // The engine text each marker of a type points at.
  std::vector<std::string> textsOf(uint32_t type) const {
    std::vector<std::string> out;
    for (const TtsegOutMarker& m : ofType(type)) out.push_back(text.substr(m.textPos, m.textLen));
    return out;
  }
  int peak() const {
    int p = 0;
    for (int16_t s : pcm) p = std::max(p, std::abs(int(s)));
    return p;
  }
  void clearOutput() {
    pcm.clear();
    markers.clear();
    codes.clear();
    dones = 0;
  }
};

// Over the recording components that speak tones; SpeakVoicesTest runs a
// test over both voices.
class SpeakTest : public TtsegTest {
 protected:
  bool espeak() const { return useEspeak; }

  static std::string coreLib() { return windowsPath(QOLM_TTSCORE_LIBRARY); }
  static std::string core(const std::string& key, const std::string& entry, std::initializer_list<const char*> tags) {
    std::string s = key + "=" + coreLib() + "," + entry + "\n";
    for (const char* t : tags) s += "tag@" + key + "=" + t + "\n";
    return s;
  }
  // A component of the stand-in library, or the recording one of the same
  // entry when the tones speak.
  std::string speaking(const std::string& key, const std::string& entry, std::initializer_list<const char*> tags) {
    return espeak() ? core(key, entry, tags) : component(key, entry, tags);
  }
  std::string font(const char* code, const char* name, const char* age, const char* type, const char* priority,
                   const char* espeakVoice) {
    const std::string key = std::string("vf/") + code + "/" + name + "/full";
    std::string s = speaking(key, "vf_GetInterface", {});
    for (const std::string& t :
         {std::string("COMPTYPE,VOICEFONT"), "NAME," + std::string(name), "LANGUAGE," + std::string(code),
          std::string("REDUCTIONTYPE,full"), "PRIORITY," + std::string(priority), "VOICEAGE," + std::string(age),
          "VOICETYPE," + std::string(type), "ESPEAKVOICE," + std::string(espeakVoice)})
      s += "tag@" + key + "=" + t + "\n";
    return s;
  }

  // English (anna, bert, carl), German (karl) and Chinese (mei) at 22 kHz,
  // with an e-mail document type and Chinese code-page document types.
  std::string speakSet() {
    std::string s = serverComponents();
    s += component("eng/qolm", "", {"COMPTYPE,TTSENGINE", "NAME,Qolm Speech"});
    s += component("lng/enu", "", {"NAME,English", "LANGUAGE,enu", "ISOCODE,en-US,en-GB"});
    s += component("lng/deu", "", {"NAME,German", "LANGUAGE,deu", "ISOCODE,de-DE"});
    s += component("lng/mnc", "", {"NAME,Chinese", "LANGUAGE,mnc", "ISOCODE,zh-CN"});
    for (const char* doc : {"text", "email"}) {
      const std::string name = doc == std::string("text") ? "Text" : "EMail";
      s += core(std::string("pp/") + doc + "/enu", "pp_GetInterface",
                {("NAME," + name).c_str(), "LANGUAGE,enu", doc == std::string("text") ? "PRIORITY,20" : "PRIORITY,10"});
    }
    s += core("pp/text/deu", "pp_GetInterface", {"NAME,Text", "LANGUAGE,deu", "PRIORITY,20"});
    s += core("pp/text/mnc", "pp_GetInterface", {"NAME,Text", "LANGUAGE,mnc", "PRIORITY,20"});
    s += core("pp/text_win936/mnc", "pp_GetInterface", {"NAME,Text_win936", "LANGUAGE,mnc", "PRIORITY,10"});
    s += core("pp/text_win950/mnc", "pp_GetInterface", {"NAME,Text_win950", "LANGUAGE,mnc", "PRIORITY,10"});
    for (const char* code : {"enu", "deu", "mnc"}) s += speaking(std::string("g2p/") + code, "g2p_GetInterface", {});
    s += font("enu", "bert", "Elderly", "Male", "60", "en-us");
    s += font("enu", "anna", "Adult", "Female", "40", "en-us+f3");
    s += font("enu", "carl", "Adolescence", "Male", "30", "en-us+m1");
    s += font("deu", "karl", "Adult", "Male", "30", "de");
    s += font("mnc", "mei", "Adult", "Female", "30", "cmn");
    for (const char* v : {"enu/bert", "enu/anna", "enu/carl", "deu/karl", "mnc/mei"}) {
      const std::string code(v, 3);
      const std::string name(v + 4);
      s += speechDb(("vf/tl/" + std::string(v) + "/22").c_str(), name.c_str(), code.c_str(), "full", "pcm", "22",
                    "10", true);
    }
    s += component("synth/pcm", "", {"VOICEFREQUENCY,22"});
    s += core("mparser/4sml", "mprs_GetInterface", {"NAME,4SML"});
    s += component("audiofetch", "audiofetch_GetInterface", {});
    s += component("vqt/logging", "msgdump_GetInterface", {});
    return s;
  }

  // An instance of the language at 22 kHz on the adapter, with the marker
  // mode given (511: sentences, words, phonemes and bookmarks).
  void openSpeaking(const char* language = "English", int markerMode = 511) {
    openClass(speakSet());
    callbacks = TtsegCallbacks{Adapter::input, nullptr, Adapter::output, Adapter::transcription, 0};
    const std::vector<TtsegParam> list = {text(kTtsegLanguage, language), number(kTtsegFrequency, 22)};
    results.assign(list.size(), 0xFFFFFFFF);
    ASSERT_EQ(ttseg_ObjOpen(cls, rsrc, &callbacks, &adapter, list.data(), uint16_t(list.size()), results.data(),
                            &instance),
              0u);
    ASSERT_EQ(set({number(kTtsegMarkerMode, markerMode)}), 0u);
  }

  QxResult speak(const std::string& text) {
    adapter.text = text;
    adapter.read = 0;
    adapter.clearOutput();
    return ttseg_Speak(instance);
  }

  Adapter adapter;
  bool useEspeak = false;
};

// The parameter tells which components speak: "espeak" (skipped where
// espeak-ng is not built) or "tone".
class SpeakVoicesTest : public SpeakTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SpeakTest::SetUp();
    useEspeak = std::string(GetParam()) == "espeak";
#ifndef QOLM_TTSCORE_ESPEAK
    if (useEspeak) GTEST_SKIP() << "espeak-ng is not built";
#endif
  }
};

inline std::string speakName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

#define QOLM_SPEAK_SUITE(suite) \
  INSTANTIATE_TEST_SUITE_P(Voices, suite, ::testing::Values("espeak", "tone"), ::qtest::speakName)

}  // namespace qtest
