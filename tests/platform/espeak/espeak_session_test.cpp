// The process's one espeak-ng session: what it synthesizes goes to the
// sink of the holder that synthesizes, and to no one once that holder lets
// go; settling the voices synthesizes nothing anyone hears.
#include "platform/espeak/espeak_session.h"

#include <gtest/gtest.h>

namespace {

int countSamples(void* context, short*, int count, espeak_EVENT*) {
  *static_cast<int*>(context) += count;
  return 0;
}

void speak(const char* text) {
  ASSERT_EQ(espeak_Synth(text, 64, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr), EE_OK);
}

TEST(EspeakSession, SynthesisReachesTheHoldersSinkAlone) {
  int heard = 0;
  {
    espeak::Session session;
    ASSERT_TRUE(session.ready());
    EXPECT_GT(session.sampleRate(), 0);
    ASSERT_EQ(espeak_SetVoiceByName("gmw/en-US"), EE_OK);
    session.setSink(countSamples, &heard);
    speak("hello");
    EXPECT_GT(heard, session.sampleRate() / 10);
    const int before = heard;
    session.settleVoices();
    EXPECT_EQ(heard, before);
    speak("hello");  // the sink is the holder's again after settling
    EXPECT_GT(heard, before);
  }
  const int before = heard;
  espeak::Session next;
  speak("hello");
  EXPECT_EQ(heard, before);
}

}  // namespace
