#pragma once
// The recognition machine's states over the real engine, driven through
// the states' handlers as the stream loop drives them, with the events the
// recording site saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"
#include "tests/tools/decode/command/tone_audio.h"

namespace qtest {

using decodetest::kAlpha;
using decodetest::kSilence;
using Event = RecordingSite::Event;

class StatesTest : public SrEngineTest {
 protected:
  void SetUp() override {
    SrEngineTest::SetUp();
    ASSERT_EQ(open(), S_OK);
    recordSite();
  }
  SapiRecogState* state() { return machine().State(); }
  HRESULT streamStart(bool newStream = true) { return state()->StreamStart(machine(), newStream); }
  HRESULT streamEnd() { return state()->StreamEnd(machine()); }
  // Feeds the audio a frame buffer at a time while the state takes audio;
  // the last block carries the last flag. The last answer.
  HRESULT feed(const std::vector<int16_t>& pcm) {
    const uint32_t block = engine()->Framing().bufferBytes;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * 2;
    HRESULT hr = S_OK;
    for (size_t at = 0; at < total && (stateName() == u"SapiRecogStateSleep" ||
                                       stateName() == u"SapiRecogStateRecognizing" || at == 0);
         at += block) {
      const uint32_t n = uint32_t(std::min<size_t>(block, total - at));
      hr = state()->ProcessAudio(machine(), bytes + at, n, at + n == total);
      if (FAILED(hr)) break;
    }
    return hr;
  }
  SPRULEENTRY entry(sapi::host::GrammarId g, const std::u16string& name) {
    SPRULEENTRY e{};
    e.hRule = host->ruleHandle(g, name);
    return e;
  }
  static std::vector<int16_t> alpha() { return decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}}, 3); }
  static std::vector<int16_t> silence() { return decodetest::audio({{kSilence, 0.5}}, 3); }
};

}  // namespace qtest
