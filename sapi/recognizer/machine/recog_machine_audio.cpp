// SapiRecogMachine: streams and audio, the speech events of the front end,
// and the synchronisation with the runtime.
#include <new>

#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"
#include "sapi/recognizer/wrappers/engine_result.h"

HRESULT SapiRecogMachine::StartStream(bool newStream) {
  streaming_ = true;
  streamPosition_ = restartBase_ = syncPosition_ = 0;
  HRESULT hr = S_OK;
  if (newStream && resetOnNewChannel_) {
    // A new audio channel: another speaker, the front end and the
    // recognizer back at their start states.
    if (log_ && FAILED(hr = log_->NewSpeaker())) return hr;
    if (FAILED(hr = HResultFromEngine(Fe()->fxIface->RestoreState(Fe(), nullptr, 0)))) return hr;
    if (FAILED(hr = HResultFromEngine(recognizer_->Table().SetStateBlock(recognizer_->Object(), nullptr, 0))))
      return hr;
  }
  return HResultFromEngine(Fe()->audioIface->Start(Fe()));
}

HRESULT SapiRecogMachine::StopAudio() {
  uint32_t stopped = 0;
  HRESULT hr = HResultFromEngine(Fe()->audioIface->IsStopped(Fe(), &stopped));
  if (FAILED(hr) || stopped) return hr;
  return HResultFromEngine(Fe()->audioIface->Break(Fe()));
}

HRESULT SapiRecogMachine::StopStream() {
  HRESULT hr = StopAudio();
  if (FAILED(hr)) return hr;
  if (resultPending_ && FAILED(hr = ReleasePhrases())) return hr;
  streaming_ = soundStarted_ = phraseStarted_ = false;
  return S_OK;
}

HRESULT SapiRecogMachine::RestartAudio() {
  // A grammar state change in Result lets the context go; the front end
  // does not start over a recognizer without its context, so it is built
  // again first.
  if (!contextCurrent_) {
    const HRESULT hr = ApplyGrammars();
    if (FAILED(hr)) return hr;
  }
  // The CE 5 edition listens to nothing while its grammars hold no rule
  // (there is no context): the front end stays stopped and the audio is
  // only counted (SupplyAudio) until a rule comes.
  if (qx::kCe5 && rules_.empty()) return S_OK;
  restartBase_ += frontEnd_->TotalBytes();
  streamPosition_ = restartBase_;
  return HResultFromEngine(Fe()->audioIface->Start(Fe()));
}

HRESULT SapiRecogMachine::ReportSynchronize() {
  if (streamPosition_ > syncPosition_) syncPosition_ = streamPosition_;
  return engine_->Synchronize(syncPosition_);
}

// The front end counts samples from the last start, the audio it dropped
// included: an event's stream offset is the restart base + 2 x sample (the
// stream position, which already holds the dropped bytes, would count them
// twice and place events past the audio read).
HRESULT SapiRecogMachine::OnSpeechStart(uint32_t sample) {
  const HRESULT hr = state_->SpeechStart(*this, restartBase_ + 2 * uint64_t(sample));
  noSpeech_ = false;
  return hr;
}

HRESULT SapiRecogMachine::OnSpeechEnd(uint32_t sample) {
  return state_->SpeechEnd(*this, restartBase_ + 2 * uint64_t(sample));
}

HRESULT SapiRecogMachine::HandleEvent(const FxEvent& event) {
  HRESULT hr = S_OK;
  if ((event.flags & kFxEventSpeechBegin) && FAILED(hr = OnSpeechStart(event.position))) return hr;
  if ((event.flags & (kFxEventSpeechEnd | kFxEventEnd)) && FAILED(hr = OnSpeechEnd(event.position))) return hr;
  if (event.flags & kFxEventResultAvailable) {
    if (!qx::kCe5) resultPosition_ = event.position;
    hr = recognizer_->FetchResult();
  }
  return hr;
}

HRESULT SapiRecogMachine::SupplyAudio(const void* data, uint32_t bytes, bool last) {
  if (qx::kCe5 && rules_.empty()) {
    // Nothing to listen to (RestartAudio): the stream moves on past the audio.
    restartBase_ += bytes;
    streamPosition_ += bytes;
    return S_OK;
  }
  FrontEnd* fe = Fe();
  const uint32_t droppedBefore = frontEnd_->DiscardedBytes();
  HRESULT hr = S_OK;
  if (!realTimeAudio_) {
    // Without begin-of-speech detection, speech starts at the first sample.
    FxParam bos{kFxBOSEnable, 0};
    if (FAILED(hr = HResultFromEngine(fe->fxIface->GetParams(fe, &bos, 1)))) return hr;
    if (bos.value == 0 && noSpeech_ && FAILED(hr = OnSpeechStart(0))) return hr;
  }
  if (FAILED(hr = HResultFromEngine(fe->audioIface->SupplyData(fe, data, bytes)))) return hr;
  bool noMoreDataCalled = false;
  for (uint32_t advances = 0;; ++advances) {
    if (advances == kMaxAdvances) return E_FAIL;
    FxEvent event{};
    uint32_t finished = 0, noMoreData = 0;
    if (FAILED(hr = HResultFromEngine(fe->audioIface->Advance(fe, &event, &finished, &noMoreData)))) return hr;
    bool end = false;
    if (finished != 0) {
      // The CE 5 edition keeps no stop request: a timeout of the front end
      // ends this block alone, not the stream.
      stopRequested_ = !qx::kCe5 && finished == kFxFinishedTimeout;
      end = true;
    } else if (!noMoreData || noMoreDataCalled) {
      stopRequested_ = false;
    } else if (last) {
      if (FAILED(hr = HResultFromEngine(fe->audioIface->NoMoreData(fe)))) return hr;
      noMoreDataCalled = true;
    } else {
      end = true;
    }
    if (FAILED(hr = HandleEvent(event))) return hr;
    if (end) break;
  }
  streamPosition_ += frontEnd_->DiscardedBytes() - droppedBefore;
  return S_OK;
}
