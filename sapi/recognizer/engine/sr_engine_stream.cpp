// The stream loop: RecognizeStream keeps the runtime's stream thread for
// the whole stream. It waits on the runtime's handles, reads audio ten
// frames at a time into the engine's buffer, feeds it frame by frame to the
// machine's state, synchronises the runtime's grammar changes and reports
// the stream position every 50 frames (or when the runtime asks), sends the
// recognitions the machine produced, and marks a failed stream, and speech
// every second 50-frame cycle, with private events.
#include <algorithm>
#include <atomic>

#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/engine/stream_dump.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

namespace {

// Shared by every engine object of the process.
std::atomic<uint32_t> streamCounter{0};
std::atomic<uint8_t> markToggle{1};

// What DataAvailable answers when it cannot tell.
constexpr uint32_t kUnknownAvailable = 0xFFFFFFFFu;

bool sourceStopped(const CFrontEnd* frontEnd) {
  uint32_t stopped = 0;
  frontEnd->Audio().IsStopped(frontEnd->Object(), &stopped);
  return stopped == 1;
}

}  // namespace

HRESULT CSREngine::WaitForAudio(plat::Event* requestSync, plat::Event* dataAvailable, plat::Event* exit,
                                AudioWait* answer) {
  bytesToRead_ = 0;
  uint32_t available = 0;
  site_->DataAvailable(&available);
  if (available >= framing_.frameBytes && available != kUnknownAvailable) {
    bytesToRead_ = std::min(available, framing_.bufferBytes);
    *answer = AudioWait::kData;
    return S_OK;
  }
  plat::Event* const events[] = {exit, dataAvailable, requestSync};
  switch (plat::waitForMultipleObjects(3, events, false, framing_.waitMilliseconds)) {
    case plat::kWaitObject0:
    case plat::kWaitTimeout:
      *answer = AudioWait::kStop;
      return S_OK;
    case plat::kWaitObject0 + 1:
      bytesToRead_ = framing_.bufferBytes;
      *answer = AudioWait::kData;
      return S_OK;
    case plat::kWaitObject0 + 2:
      *answer = AudioWait::kSync;
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT CSREngine::FeedAudio(bool last, uint32_t bytes) {
  SapiRecogMachine& m = *machine_;
  if (!bytes && !last) return S_OK;
  bytes = std::min(bytes, framing_.bufferBytes);
  uint32_t offset = 0;
  do {
    if (sourceStopped(m.FrontEndWrapper())) return S_OK;
    const uint32_t block = std::min(framing_.frameBytes, bytes - offset);
    const bool reaches = offset + block >= bytes;
    const HRESULT hr = m.State()->ProcessAudio(m, audioBuffer_.get() + offset, block, reaches && last);
    offset += block;
    if (FAILED(hr) || m.ResultPending()) return hr;
  } while (offset < bytes);
  return S_OK;
}

HRESULT CSREngine::RecognizeStream(const GUID&, const WAVEFORMATEX*, plat::Event* requestSync,
                                   plat::Event* dataAvailable, plat::Event* exit, int32_t newAudioStream,
                                   int32_t realTimeAudio, ISpObjectToken*) {
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  if (!site_ || !audioBuffer_) return E_UNEXPECTED;
  SapiRecogMachine& m = *machine_;
  const uint32_t number = ++streamCounter;
  StreamDump dump;
  dump.Open(streamFilename_, number);
  site_->SetBufferNotifySize(framing_.bufferBytes);
  m.SetRealTimeAudio(realTimeAudio != 0);

  HRESULT failure = m.TranscribeNewWords(newAudioStream != 0);
  if (SUCCEEDED(failure)) failure = m.State()->StreamStart(m, true);
  int64_t countdown = 0;
  for (bool done = FAILED(failure); !done;) {
    AudioWait wait = AudioWait::kStop;
    if (FAILED(failure = WaitForAudio(requestSync, dataAvailable, exit, &wait))) break;
    if (wait == AudioWait::kStop) break;
    if (wait == AudioWait::kSync) {
      failure = m.State()->Synchronize(m);
      if (FAILED(failure) || failure == S_FALSE) break;
      continue;
    }
    if (countdown <= 0) {
      countdown = framing_.syncBytes;
      failure = m.State()->Synchronize(m);
      if (FAILED(failure) || failure == S_FALSE) break;
      site_->UpdateRecoPos(m.StreamPosition());
      const uint8_t toggled = markToggle.load() ^ 1;
      markToggle.store(toggled);
      if (toggled == 1 && FAILED(failure = m.SendPrivateMark())) break;
    }
    uint32_t delivered = 0;
    const HRESULT read = site_->Read(audioBuffer_.get(), bytesToRead_, &delivered);
    bool last = false;
    if (read != S_OK || delivered < bytesToRead_) {
      // A short or failed read is the stream's end, and no failure.
      delivered = read == S_OK ? std::min(delivered, bytesToRead_) : 0;
      last = true;
    }
    dump.Write(audioBuffer_.get(), delivered);
    if (delivered || last) {
      if (FAILED(failure = FeedAudio(last, delivered))) break;
    }
    if (m.ResultPending()) {
      failure = m.SendRecognition();
      const HRESULT released = m.ReleasePhrases();
      if (SUCCEEDED(failure)) failure = released;
      if (FAILED(failure)) break;
    }
    if (m.StopRequested() || last) done = true;
    countdown -= delivered;
  }
  // S_FALSE from Synchronize ends the stream as the runtime asked: no failure.
  if (SUCCEEDED(failure)) failure = S_OK;
  const HRESULT ended = m.State()->StreamEnd(m);
  const HRESULT result = FAILED(failure) ? failure : ended;
  // The CE 5 edition sends no private event of a failed stream.
  if (!qx::kCe5 && FAILED(result)) m.SendPrivateError(result);
  dump.Close();
  return result;
}
