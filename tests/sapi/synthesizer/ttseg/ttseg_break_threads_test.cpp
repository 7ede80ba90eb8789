// ttseg_Break from another thread while a speak runs on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

class TtsegBreakThreadsTest : public qtest::SpeakTest {};

TEST_F(TtsegBreakThreadsTest, ABreakFromAnotherThreadEndsTheSpeakOnce) {
  openSpeaking();
  // The log lines of both threads would share the recorder.
  record->logObject = nullptr;
  std::atomic<bool> heard{false}, broken{false};
  adapter.onPiece = [&] {
    heard = true;
    // The speak goes on until the break has come.
    while (!broken) std::this_thread::yield();
    return 0u;
  };
  std::thread breaker([&] {
    while (!heard) std::this_thread::yield();
    EXPECT_EQ(ttseg_Break(instance), 0u);
    broken = true;
  });
  EXPECT_EQ(speak("One two three. Four five six. Seven eight nine."), 0u);
  breaker.join();
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 1u);
  EXPECT_EQ(adapter.dones, 1);
  EXPECT_EQ(ttseg_Break(instance), qx::result(0x81202011));  // idle again
}

}  // namespace
