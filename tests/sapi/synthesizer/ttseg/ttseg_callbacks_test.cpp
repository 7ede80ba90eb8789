// The callbacks the core components call, one at a time: the input and
// un-get callbacks with their dumps, the dictionary lookup and the output
// protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

using ttsegtest::journal;

class TtsegCallbacksTest : public qtest::SpeakTest {
 protected:
  void SetUp() override {
    SpeakTest::SetUp();
    openSpeaking();
  }
  // One read of at most `capacity` bytes into a buffer of 16 'X's.
  std::string get(uint32_t capacity, QxResult expected = 0) {
    std::memset(buffer, 'X', sizeof buffer);
    uint32_t length = capacity;
    EXPECT_EQ(ttseg_GetInputText(self(), &length, buffer), expected);
    return std::string(buffer, length);
  }
  bool untouchedFrom(size_t at) const {
    for (size_t i = at; i < sizeof buffer; ++i) {
      if (buffer[i] != 'X') return false;
    }
    return true;
  }
  char buffer[16];
};

TEST_F(TtsegCallbacksTest, InputComesFromTheAdapterAndIsKept) {
  adapter.text = "Hello world";
  EXPECT_EQ(get(8), "Hello ");  // the adapter keeps two bytes of the buffer free
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(get(16), "world");
  EXPECT_EQ(get(16, 0x03002003), "");
  EXPECT_TRUE(qtest::LogLines::has("Get Input Text : End (No More Text)"));
  EXPECT_EQ(std::string(self()->skip.keptText, self()->skip.keptLength), "Hello world");
  EXPECT_EQ(self()->inputServed, 11u);
}

TEST_F(TtsegCallbacksTest, GivenBackTextIsServedFirst) {
  const char given[] = "hello world";
  ASSERT_EQ(ttseg_UnGetInputText(self(), 11, given), 0u);
  // A full buffer: no terminator written past it, and the dump shows dots
  // instead of reading on.
  EXPECT_EQ(get(5), "hello");
  EXPECT_TRUE(untouchedFrom(5));
  EXPECT_TRUE(qtest::LogLines::has("Text (5) : he..."));
  // Giving back what was read steps back.
  ASSERT_EQ(ttseg_UnGetInputText(self(), 2, "lo"), 0u);
  EXPECT_EQ(get(16), "lo world");
  EXPECT_EQ(buffer[8], 0);
  EXPECT_EQ(self()->unget.active, 0u);
  EXPECT_STREQ(given, "hello world");
  // More than was read of the buffer goes before its rest.
  ASSERT_EQ(ttseg_UnGetInputText(self(), 3, "abc"), 0u);
  EXPECT_EQ(get(1), "a");
  ASSERT_EQ(ttseg_UnGetInputText(self(), 3, "xyz--"), 0u);
  EXPECT_TRUE(qtest::LogLines::has("UnGet Input Text (3) : xyz"));
  EXPECT_EQ(get(16), "xyzbc");
  // Nothing was given back for good.
  adapter.text = "next";
  EXPECT_EQ(get(16), "next");
  EXPECT_EQ(self()->inputServed, 15u);

  failNextAllocation();
  EXPECT_EQ(ttseg_UnGetInputText(self(), 3, "abc"), qx::result(0x8120200A));
  plat::faults::reset();
}

TEST_F(TtsegCallbacksTest, DictionaryLookups) {
  EXPECT_EQ(self()->pp.callbacks.DictLookUp, nullptr);
  uint16_t size = 0;
  char text[8];
  EXPECT_EQ(ttseg_DictLookUp(self(), "tomato", &size, text), qx::result(0x81202000));
  EXPECT_TRUE(qtest::LogLines::has("Dictionary Lookup : tomato"));

  ASSERT_EQ(ttseg_ObjClose(instance), 0u);
  instance = {};
  static std::string asked;
  callbacks.dictLookUp = [](void*, const char* word, uint16_t* n, char*) -> QxResult {
    asked = word;
    *n = 3;
    return 0x05002001;
  };
  ASSERT_EQ(ttseg_ObjOpen(cls, rsrc, &callbacks, &adapter, nullptr, 0, nullptr, &instance), 0u);
  EXPECT_EQ(self()->pp.callbacks.DictLookUp, ttseg_DictLookUp);
  EXPECT_EQ(ttseg_DictLookUp(self(), "tomato", &size, text), 0x05002001u);
  EXPECT_EQ(asked, "tomato");
  EXPECT_EQ(size, 3u);
}

TEST_F(TtsegCallbacksTest, OutputCountsAreCutToTheAdaptersBuffers) {
  int16_t* pcm = nullptr;
  TtsegOutMarker* markers = nullptr;
  uint32_t n = 0, m = 0;
  self()->last.firstPiece = 1;
  ASSERT_EQ(ttseg_OutVoice(self(), 0, &pcm, &n, &markers, &m), 0u);
  EXPECT_EQ(adapter.codes, (std::vector<uint16_t>{1}));
  ASSERT_EQ(pcm, adapter.pcmBuffer.data());
  ASSERT_EQ(n, 4000u);
  ASSERT_EQ(m, 256u);
  for (uint32_t i = 0; i < 256; ++i) markers[i] = TtsegOutMarker{2, i, 1, 10, 1, 0};
  // A voice font that claims more than it was handed room for.
  n = 10000;
  m = 1000;
  ASSERT_EQ(ttseg_OutVoice(self(), 0, &pcm, &n, &markers, &m), 0u);
  EXPECT_EQ(adapter.pcm.size(), 4000u);
  EXPECT_EQ(adapter.markers.size(), 256u);
  EXPECT_EQ(adapter.codes.back(), 32);
  markers[0] = TtsegOutMarker{2, 0, 1, 10, 1, 0};
  n = 5;
  m = 1;
  ASSERT_EQ(ttseg_OutVoice(self(), 3, &pcm, &n, &markers, &m), 0u);
  EXPECT_EQ(adapter.codes.back(), 128);
  EXPECT_EQ(adapter.markers.back().outPos, 4010u);  // samples sent before it added
  // A count without its buffer is no data.
  TtsegOutMarker* none = nullptr;
  n = 7;
  m = 3;
  ASSERT_EQ(ttseg_OutVoice(self(), 0, &pcm, &n, &none, &m), 0u);
  EXPECT_EQ(adapter.markers.size(), 257u);
  EXPECT_EQ(adapter.pcm.size(), 4012u);
  // The two senders nothing calls.
  EXPECT_EQ(ttseg_SendBeginProcess(self()), 0u);
  EXPECT_EQ(ttseg_SendEndProcess(self()), 0u);
  EXPECT_EQ(adapter.codes.back(), 2048);
  EXPECT_TRUE(qtest::LogLines::has("Send TTS_OUT_BEGINPROCESS message"));
}

// Pre-processors that misbehave: one that keeps naming the document type
// in force without reading (its Reset and Reinit are done once, and the
// sentence step fails instead of asking it for ever), one that answers a
// sentence without markers.
TEST_F(TtsegCallbacksTest, MisbehavingPreprocessors) {
  struct Case {
    const char* entry;
    size_t processes;
    size_t reinits;
  };
  for (const Case& c : {Case{"pp_repeating_GetInterface", 2, 1}, Case{"pp_markerless_GetInterface", 1, 0}}) {
    SCOPED_TRACE(c.entry);
    ASSERT_EQ(ttseg_ObjClose(instance), 0u);
    instance = {};
    ASSERT_EQ(ttseg_ClassClose(cls), 0u);
    cls = {};
    record->brokerObject = nullptr;
    ASSERT_EQ(brk_ObjClose(broker), 0u);
    ASSERT_EQ(brk_ClassClose(brokerClass), 0u);
    broker = nullptr;
    brokerClass = nullptr;
    std::string set = voiceSet();
    set.replace(set.find("pp_GetInterface", set.find("pp/text/enu=")), 15, c.entry);
    openClass(set);
    ASSERT_EQ(ttseg_ObjOpen(cls, rsrc, &callbacks, &adapter, nullptr, 0, nullptr, &instance), 0u);
    ASSERT_EQ(TtsegTest::set({text(kTtsegLanguage, "English")}), 0u);
    journal().clear();
    EXPECT_EQ(speak("Hello."), qx::result(0x81202000));
    EXPECT_EQ(journal().countPrefix("pp.process#"), c.processes);
    EXPECT_EQ(journal().countPrefix("pp.reinit#"), c.reinits);
    EXPECT_EQ(journal().has("pp.reset", "1"), c.reinits == 1);
    EXPECT_EQ(adapter.dones, 1);
  }
}

TEST_F(TtsegCallbacksTest, TheTextLengthSumMovesTimedMarkers) {
  self()->textLengthSum = 100;
  TtsegOutMarker markers[] = {{1, 5, 1, 0, 0, 0}, {2, 6, 1, 0, 0, 0}, {16, 7, 0, 0, 0, 32}, {512, 8, 0, 0, 0, 0}};
  ttseg_AddTextLengthSum(self(), markers, 4);
  EXPECT_EQ(markers[0].textPos, 105u);
  EXPECT_EQ(markers[1].textPos, 106u);
  EXPECT_EQ(markers[2].textPos, 7u);
  EXPECT_EQ(markers[3].textPos, 108u);
}

// With a dump object the message goes to the dump component after the
// pre-processor and after the grapheme-to-phoneme step.
TEST_F(TtsegCallbacksTest, DumpsOfTheSentenceMessage) {
  static int dumpObject;
  TtsegParam dump{};
  dump.id = kTtsegDumpObject;
  dump.object = &dumpObject;
  ASSERT_EQ(TtsegTest::set({dump}), 0u);
  journal().clear();
  ASSERT_EQ(speak("Hi."), 0u);
  EXPECT_TRUE(journal().has(
      "dump.line ------------------START LOGGING OF STANDARD PREPROCESSOR MODULE----------------\n"));
  EXPECT_TRUE(journal().has("dump.message"));
  EXPECT_TRUE(journal().has("dump.blocks", "8 7 9 10 16"));
  EXPECT_TRUE(journal().has(
      "dump.line ------------------END LOGGING OF GRAPHEME 2 PHONEME MODULE----------------\n"));
  EXPECT_EQ(journal().countPrefix("dump.line"), 4u);
}

}  // namespace
