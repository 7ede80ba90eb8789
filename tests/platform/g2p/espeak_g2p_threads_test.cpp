// espeak-ng is one per process: grapheme-to-phoneme objects on two threads
// transcribe at once and get what each gets alone, and a component holding
// the shared session (as the voice font does while it speaks) holds the
// plug-in off until it lets go.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <espeak-ng/speak_lib.h>

#include "platform/espeak/espeak_session.h"
#include "tests/platform/g2p/espeak_g2p_fixture.h"

namespace {

using qtest::EspeakG2pTest;

TEST_F(EspeakG2pTest, TwoObjectsOnTwoThreadsTranscribeAtOnce) {
  const std::vector<std::u16string> words = {u"kitchen", u"tomato", u"Wi-Fi", u"42", u"--", u"volume", u"garage"};
  FacBigG2P* a = open();
  FacBigG2P* b = open();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> alone;
  for (const std::u16string& w : words) alone.push_back(transcribe(a, w));
  std::atomic<int> wrong{0};
  const auto run = [&](FacBigG2P* g, size_t offset) {
    for (int round = 0; round < 10; ++round) {
      for (size_t i = 0; i < words.size(); ++i) {
        const size_t k = (i + offset) % words.size();
        if (transcribe(g, words[k]) != alone[k]) ++wrong;
      }
    }
  };
  std::thread first(run, a, 0), second(run, b, 3);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(HeapObject__Delete(a), 0u);
  EXPECT_EQ(HeapObject__Delete(b), 0u);
}

TEST_F(EspeakG2pTest, AnotherHolderOfTheSessionHoldsThePlugInOff) {
  FacBigG2P* g = open();
  ASSERT_NE(g, nullptr);
  std::atomic<bool> done{false};
  std::string answer;
  std::thread worker;
  {
    espeak::Session held;
    ASSERT_TRUE(held.ready());
    // The holder may leave another voice selected: the plug-in picks its own.
    ASSERT_EQ(espeak_SetVoiceByName("gmw/en-GB-scotland"), EE_OK);
    held.settleVoices();
    worker = std::thread([&] {
      answer = transcribe(g, u"kitchen");
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
  }
  worker.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(answer, "k I t&S @ n");
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

}  // namespace
