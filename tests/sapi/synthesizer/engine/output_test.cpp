// The speak loop's pieces as a voice writes them to its site: cut at
// phoneme markers, with viseme, phoneme, sentence, word and bookmark events
// at the audio that follows them, and the site's actions.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/engine/phoneme_tables.h"
#include "sapi/synthesizer/engine/tts_singleton.h"
#include "sapi/synthesizer/engine/tts_voice.h"
#include "tests/sapi/synthesizer/engine/engine_fixture.h"
#include "tools/fixtures/phone_conv_writer.h"

namespace {

// Stands in for the application's side of a speak call: it records what the voice sends and
// answers from the plain fields below, which a test sets. It lives inside the fixture, so AddRef
// and Release return fixed numbers and count nothing.
class FakeSite : public ISpTTSEngineSite {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT AddEvents(const SPEVENT* e, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      events.push_back(e[i]);
      // Kept in step with events, one entry for one event, so names[2] belongs to events[2]. The
      // text is copied during the call, so a test does not depend on the pointer in lParam
      // afterwards.
      names.push_back(e[i].elParamType == SPET_LPARAM_IS_STRING ? reinterpret_cast<const char16_t*>(e[i].lParam)
                                                                 : u"");
    }
    return S_OK;
  }
  uint32_t GetActions() override { return actions; }
  HRESULT Write(const void*, uint32_t size, uint32_t* written) override {
    // The size comes in bytes and is stored in 16-bit samples: 2000 bytes are recorded as 1000.
    writes.push_back(size / 2);
    if (written) *written = size;
    return writeResult;
  }
  HRESULT GetRate(int32_t* r) override {
    *r = rate;
    // Reading the rate uses up its action bit, as volume and skip do below. SPVES_ABORT has no
    // such getter, so it stays set until the test changes actions.
    actions &= ~SPVES_RATE;
    return S_OK;
  }
  HRESULT GetVolume(uint16_t* v) override {
    *v = volume;
    actions &= ~SPVES_VOLUME;
    return S_OK;
  }
  HRESULT GetSkipInfo(SPVSKIPTYPE* type, int32_t* count) override {
    *type = SPVST_SENTENCE;
    *count = skip;
    actions &= ~SPVES_SKIP;
    return S_OK;
  }
  HRESULT CompleteSkip(int32_t n) override {
    completed.push_back(n);
    return S_OK;
  }

  uint32_t actions = 0;
  int32_t rate = 0;
  uint16_t volume = 100;
  int32_t skip = 0;
  HRESULT writeResult = S_OK;
  std::vector<SPEVENT> events;
  std::vector<std::u16string> names;
  std::vector<uint32_t> writes;
  std::vector<int32_t> completed;
};

// Wires a voice by hand to the fake site and to buffers owned by the fixture, so the output
// methods run without a token or a speech core. SetUp stores raw pointers into the vectors, so
// they must not be resized afterwards.
class OutputTest : public qtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    voice.site = &site;
    voice.pcm = pcm.data();
    markers.markers = markerArray.data();
    voice.markerList = &markers;
    voice.bookmarkName = bookmark.data();
    voice.sampleRate = 22050;
  }
  // Overwrites the array from its start and returns the count to pass to the voice. The list must
  // fit in kMarkerCapacity, as the copy does not check.
  uint32_t add(std::vector<TtsegOutMarker> list) {
    std::copy(list.begin(), list.end(), markerArray.begin());
    return uint32_t(list.size());
  }
  std::vector<uint16_t> ids() const {
    std::vector<uint16_t> out;
    for (const SPEVENT& e : site.events) out.push_back(e.eEventId);
    return out;
  }

  FakeSite site;
  tts::TtsVoice voice;
  std::vector<int16_t> pcm = std::vector<int16_t>(tts::kPcmSamples);
  std::vector<TtsegOutMarker> markerArray = std::vector<TtsegOutMarker>(tts::kMarkerCapacity);
  // The constant counts bytes, hence half as many char16_t.
  std::vector<char16_t> bookmark = std::vector<char16_t>(tts::kBookmarkBytes / 2);
  tts::MarkerList markers;
};

constexpr uint16_t kViseme = SPEI_VISEME, kPhoneme = SPEI_PHONEME;

TEST_F(OutputTest, ABlockIsCutAtItsPhonemeMarkers) {
  // The fourth field is the sample at which the phoneme starts and the last is its code. Cuts at
  // 1000 and 3000 split 4000 samples into 0-1000, 1000-3000 and 3000-4000.
  const uint32_t m = add({{kTtsegMarkerPhoneme, 0, 0, 1000, 0, 105}, {kTtsegMarkerPhoneme, 0, 0, 3000, 0, 108}});
  ASSERT_EQ(voice.ProcessData(4000, m), 0u);
  EXPECT_EQ(site.writes, (std::vector<uint32_t>{1000, 2000, 1000}));
  // The audio before the first marker has a viseme only; each of the two marked pieces then has
  // its phoneme followed by its viseme.
  EXPECT_EQ(ids(), (std::vector<uint16_t>{kViseme, kPhoneme, kViseme, kPhoneme, kViseme}));
  // Phoneme 105 is viseme 6; 108 is viseme 24 in the state and 0 in the event.
  EXPECT_EQ(site.events[2].lParam, 6);
  EXPECT_EQ(site.events[4].lParam, 0);
  // The high word holds the duration in milliseconds: the second piece is 2000 samples, which is
  // 90 ms at 22050 Hz.
  EXPECT_EQ(site.events[1].wParam >> 16, 2000u * 1000 / 22050);
  // Stream offsets are in bytes: the third piece starts at sample 3000, so at byte 6000.
  EXPECT_EQ(site.events[3].ullAudioStreamOffset, 6000u) << "placed at the audio that follows";
  EXPECT_EQ(voice.samplesDelivered, 4000u);
}

TEST_F(OutputTest, ABlockWithoutMarkersIsOnePiece) {
  voice.sampleRate = 16000;
  ASSERT_EQ(voice.ProcessData(160, 0), 0u);
  EXPECT_EQ(site.writes, (std::vector<uint32_t>{160}));
  ASSERT_EQ(ids(), (std::vector<uint16_t>{kViseme}));
  EXPECT_EQ(site.events[0].wParam >> 16, 10u) << "160 samples at 16 kHz";
}

TEST_F(OutputTest, PhonemeEventsCarryTheSapiPhoneOfTheTable) {
  // A code reaches its SAPI phone through a name: 105 is "i", which this table maps to 27, and 116
  // is "t", mapped to 41. A code without a name still raises its event, with phone 0.
  const std::vector<uint8_t> bytes = fixtures::writePhoneConvTable(1, 4, {{{27}, "i"}, {{41}, "t"}});
  ASSERT_TRUE(tts::readPhoneConvTable(bytes.data(), bytes.size(), &voice.table));
  voice.hasTable = true;
  const uint32_t m = add({{kTtsegMarkerPhoneme, 0, 0, 0, 0, 105}, {kTtsegMarkerPhoneme, 0, 0, 100, 0, 116},
                          {kTtsegMarkerPhoneme, 0, 0, 200, 0, 113}});
  ASSERT_EQ(voice.ProcessData(300, m), 0u);
  std::vector<intptr_t> phones;
  for (const SPEVENT& e : site.events) {
    if (e.eEventId == kPhoneme) phones.push_back(e.lParam);
  }
  EXPECT_EQ(phones, (std::vector<intptr_t>{27, 41, 0})) << "code 113 has no name";
  EXPECT_EQ(tts::visemeOf(999), 1);
  EXPECT_EQ(tts::phonemeNameOf(999), nullptr);
}

TEST_F(OutputTest, TextMarkersBecomeEventsInTheApplicationsText) {
  tts::CTtsFragConverter c(setup(list({{SPVA_Speak, u"hi there"}, {SPVA_Bookmark, u"42nd"}, {SPVA_Bookmark, u"x"}})));
  voice.converter = &c;
  const std::string text = c.text();
  // Markers carry offsets into the converter's text, so they are searched for there and not
  // written as numbers. The events must come back in the application's offsets, 0 for "hi" and 3
  // for "there".
  const uint32_t at = uint32_t(text.find("there"));
  const uint32_t m = add({{kTtsegMarkerSentence, uint32_t(text.find("hi")), 8, 0, 0, 0},
                          {kTtsegMarkerWord, at, 5, 0, 0, 0},
                          {kTtsegMarkerBookmark, 0, 0, 0, 0, 1},
                          {kTtsegMarkerBookmark, 0, 0, 0, 0, 2},
                          {kTtsegMarkerBookmark, 0, 0, 0, 0, 3}});
  ASSERT_EQ(voice.ProcessMarkers(m), 0u);
  ASSERT_EQ(ids(), (std::vector<uint16_t>{SPEI_SENTENCE_BOUNDARY, SPEI_WORD_BOUNDARY, SPEI_TTS_BOOKMARK,
                                          SPEI_TTS_BOOKMARK}))
      << "bookmark 3 does not exist";
  EXPECT_EQ(site.events[0].lParam, 0);
  EXPECT_EQ(site.events[0].wParam, 8u);
  EXPECT_EQ(site.events[1].lParam, 3);
  EXPECT_EQ(site.events[1].wParam, 5u);
  EXPECT_EQ(site.names[2], u"42nd");
  // wParam is the number the name begins with, so "42nd" gives 42 and "x" gives 0.
  EXPECT_EQ(site.events[2].wParam, 42u);
  EXPECT_EQ(site.events[3].wParam, 0u);
  // The converter is a local that dies before the fixture's voice, so the voice must let go of it
  // here.
  voice.converter = nullptr;
}

TEST_F(OutputTest, AbortAndSkipStopTheBlockAndASkipIsCompletedByTheNextOne) {
  site.actions = SPVES_ABORT;
  EXPECT_EQ(voice.ProcessData(100, 0), QxResult(tts::kAborted));
  EXPECT_TRUE(site.writes.empty());
  // GetSkipInfo clears this bit, so the calls that follow see no action and depend on skipState
  // alone.
  site.actions = SPVES_SKIP;
  site.skip = 2;
  EXPECT_EQ(voice.ProcessData(100, 0), QxResult(tts::kSkipRequested));
  EXPECT_EQ(voice.skipState, tts::kSkipRequested);
  EXPECT_EQ(voice.ProcessData(100, 0), 0u) << "blocks before the break are dropped";
  EXPECT_TRUE(site.writes.empty());
  // Set by hand in place of the speak loop reaching the break. The next block then reports the two
  // skipped sentences through CompleteSkip and is written as usual.
  voice.skipState = tts::kSkipPerformed;
  EXPECT_EQ(voice.ProcessData(100, 0), 0u);
  EXPECT_EQ(site.completed, (std::vector<int32_t>{2}));
  EXPECT_EQ(site.writes, (std::vector<uint32_t>{100}));
  // The site's own failure code becomes the result of the block.
  site.writeResult = E_FAIL;
  EXPECT_EQ(voice.ProcessData(100, 0), QxResult(E_FAIL));
}

TEST_F(OutputTest, TheOutputCallbackHandsOutTheVoicesBuffers) {
  int16_t* p = nullptr;
  TtsegOutMarker* mk = nullptr;
  uint32_t n = 7, m = 9;
  // With no buffer handed out yet there is nothing to deliver: n and m are replaced by the
  // capacities, and the single write checked at the end shows that the 7 samples were not sent.
  EXPECT_EQ(tts::Singleton::OutPcmCallBack(&voice, 0, &p, &n, &mk, &m), 0u);
  EXPECT_EQ(p, pcm.data());
  EXPECT_EQ(mk, markerArray.data());
  EXPECT_EQ(n, tts::kPcmSamples);
  EXPECT_EQ(m, tts::kMarkerCapacity);
  n = 100000;  // more than the buffer holds
  m = 0;
  EXPECT_EQ(tts::Singleton::OutPcmCallBack(&voice, 0, &p, &n, &mk, &m), 0u);
  // The claimed 100000 samples are cut to the buffer's capacity before they reach the site.
  EXPECT_EQ(site.writes, (std::vector<uint32_t>{tts::kPcmSamples}));
}

TEST_F(OutputTest, TheInputCallbackLeavesTwoBytesOfTheBuffer) {
  std::string text = "abcdef";
  voice.textCopy = text.data();
  voice.textLength = 6;
  char buffer[8] = {};
  // Size is the buffer's capacity on the way in and the bytes copied on the way out.
  uint32_t size = 8;
  // 8 bytes less the 2 kept back leave 6, just enough for the whole text.
  EXPECT_EQ(voice.GetTextInput(buffer, &size), 0u);
  EXPECT_EQ(size, 6u);
  // The text is used up, so the call answers 5 and sets the size to 0.
  EXPECT_EQ(voice.GetTextInput(buffer, &size), 5u);
  EXPECT_EQ(size, 0u);
  // Clearing the flag makes the next call start again at the first character. With 5 bytes, 3 are
  // copied at a time, so the text comes in two halves.
  voice.inputStarted = false;
  size = 5;
  EXPECT_EQ(voice.GetTextInput(buffer, &size), 0u);
  EXPECT_EQ(std::string(buffer, size), "abc");
  size = 5;
  EXPECT_EQ(voice.GetTextInput(buffer, &size), 0u);
  EXPECT_EQ(std::string(buffer, size), "def");
  // The text is a local string, so the voice must not keep pointing at it.
  voice.textCopy = nullptr;
}

TEST_F(OutputTest, DictionaryLookupsKeepToTheCoresBuffer) {
  char text[8];
  uint16_t size = sizeof text;
  std::strcpy(voice.langCode, "mnc");
  // Size goes in as the capacity, 8, and comes back as the length without the NUL, 3.
  EXPECT_EQ(tts::Singleton::DictLookUpCallBack(&voice, "a+b", &size, text), 0);
  EXPECT_EQ(std::string(text, size), "a>b");
  size = 4;
  EXPECT_EQ(tts::Singleton::DictLookUpCallBack(&voice, "long", &size, text), -1) << "no room for the NUL";
  tts::CTtsFragConverter c(setup(list({{SPVA_Speak, u"x"}})));
  voice.converter = &c;
  // The full capacity is restored, so lack of room cannot be the reason for this -1.
  size = sizeof text;
  EXPECT_EQ(tts::Singleton::DictLookUpCallBack(&voice, "word", &size, text), -1) << "no lexicon";
  voice.converter = nullptr;
}

}  // namespace
