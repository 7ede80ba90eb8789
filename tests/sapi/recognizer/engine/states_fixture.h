#pragma once
// The recognition machine's states over the real engine, driven through
// the states' handlers as the stream loop drives them, with the events the
// recording site saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/qx_edition.h"
#include "sapi/recognizer/states/recog_state.h"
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

  // The states, and each handler called on a state with the machine and
  // arguments that ask for no work (a grammar's deletion names the
  // machine's first grammar).
  SapiRecogState* const empty = SapiRecogStateEmpty::Instance();
  SapiRecogState* const mute = SapiRecogStateMute::Instance();
  SapiRecogState* const sleep = SapiRecogStateSleep::Instance();
  SapiRecogState* const recognizing = SapiRecogStateRecognizing::Instance();
  SapiRecogState* const result = SapiRecogStateResult::Instance();
#if !QX_EDITION_CE5
  SapiRecogState* const emptySleep = SapiRecogStateEmptySleep::Instance();
#endif
  using Call = std::function<HRESULT(SapiRecogState*)>;
  const Call word = [this](SapiRecogState* s) { return s->WordNotify(machine()); };
  const Call sync = [this](SapiRecogState* s) { return s->Synchronize(machine()); };
  const Call audio = [this](SapiRecogState* s) { return s->ProcessAudio(machine(), nullptr, 0, false); };
  const Call end = [this](SapiRecogState* s) { return s->StreamEnd(machine()); };
  const Call start = [this](SapiRecogState* s) { return s->StreamStart(machine(), true); };
  const Call sent = [this](SapiRecogState* s) { return s->ResultSent(machine()); };
  const Call speechStart = [this](SapiRecogState* s) { return s->SpeechStart(machine(), 0); };
  const Call speechEnd = [this](SapiRecogState* s) { return s->SpeechEnd(machine(), 0); };
  const Call create = [this](SapiRecogState* s) {
    CSapiGrammar* g = reinterpret_cast<CSapiGrammar*>(1);
    const HRESULT hr = s->OnCreateGrammar(machine(), SPGRAMMARHANDLE(99), &g);
    EXPECT_EQ(g, nullptr);
    return hr;
  };
  const Call remove = [this](SapiRecogState* s) { return s->OnDeleteGrammar(machine(), machine().Grammars().front()); };
  const Call rules = [this](SapiRecogState* s) { return s->RuleNotify(machine(), SPCFGN_ACTIVATE, 0, nullptr); };
  // A handler called in a state: its answer, and the state left as it was.
  struct Row {
    SapiRecogState* state;
    const char* handler;
    Call call;
    HRESULT expected;
  };
  void expectRows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
      machine().SetState(r.state);
      const std::u16string name = r.state->GetName();
      EXPECT_EQ(r.call(r.state), r.expected) << std::string(name.begin(), name.end()) << " " << r.handler;
      EXPECT_EQ(machine().State(), r.state) << std::string(name.begin(), name.end()) << " " << r.handler;
    }
  }
};

}  // namespace qtest
