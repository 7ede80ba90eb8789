/*
 * Runs one text-to-speech voice and records what it does. open() goes from token to engine to
 * output format and keeps the engine only when these steps succeed. speak() starts a record,
 * resets the per-call state and calls the voice, which calls back through TtsSite into the site
 * methods while speaking_ is set. Those methods append audio and events, and answer polls with the
 * scheduled actions that the bytes written in the call have reached.
 */
#include "platform/sapi/host/tts_host.h"

#include <cstring>

#include "platform/atl/atl_object.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/hresult_text.h"
#include "platform/sapi/host/new_object.h"
#include "platform/sapi/host/pcm_format.h"
#include "platform/sapi/host/token.h"

namespace sapi::host {

namespace {

constexpr size_t kMaxEventText = 65535;

}  // namespace

// The voice's site: hands every call to its host, and answers E_UNEXPECTED
// once the host is gone.
class TtsSite : public atl::ObjectRoot, public ISpTTSEngineSite {
 public:
  using Interfaces = atl::InterfaceList<ISpTTSEngineSite>;

  static HRESULT create(TtsHost* host, TtsSite** out) {
    HRESULT hr = newObject(out);
    if (SUCCEEDED(hr)) (*out)->host_ = host;
    return hr;
  }
  void detach() { host_ = nullptr; }

  HRESULT AddEvents(const SPEVENT* events, uint32_t count) override {
    return host_ ? host_->siteAddEvents(events, count) : E_UNEXPECTED;
  }
  // The answer is a set of action bits, not an HRESULT, so a voice without a host is told to abort
  // instead of getting E_UNEXPECTED.
  uint32_t GetActions() override { return host_ ? host_->siteGetActions() : SPVES_ABORT; }
  HRESULT Write(const void* data, uint32_t size, uint32_t* written) override {
    return host_ ? host_->siteWrite(data, size, written) : E_UNEXPECTED;
  }
  HRESULT GetRate(int32_t* rate) override { return host_ ? host_->siteGetRate(rate) : E_UNEXPECTED; }
  HRESULT GetVolume(uint16_t* volume) override { return host_ ? host_->siteGetVolume(volume) : E_UNEXPECTED; }
  HRESULT GetSkipInfo(SPVSKIPTYPE* type, int32_t* count) override {
    return host_ ? host_->siteGetSkipInfo(type, count) : E_UNEXPECTED;
  }
  HRESULT CompleteSkip(int32_t skipped) override { return host_ ? host_->siteCompleteSkip(skipped) : E_UNEXPECTED; }

 private:
  TtsHost* host_ = nullptr;
};

TtsHost::TtsHost() : lexicon_(LexiconService::acquire()) {
  // S_FALSE, for a thread already initialised in this mode, counts as success and needs its
  // CoUninitialize; a thread in another apartment mode fails here and must not get one.
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  TtsSite::create(this, &site_);
}

TtsHost::~TtsHost() {
  // The engine goes first, while the site still answers its last calls; the site is then detached
  // because a voice may still hold a reference. Without the explicit resets the members would be
  // released after CoUninitialize.
  engine_.reset();
  token_.reset();
  if (site_) {
    site_->detach();
    site_->Release();
  }
  lexicon_.reset();
  if (comStarted_) CoUninitialize();
}

HRESULT TtsHost::open(const std::u16string& tokenPath, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (engine_) {
    *why = "a voice is open already";
    return E_UNEXPECTED;
  }
  if (!site_) {
    *why = "out of memory";
    return E_OUTOFMEMORY;
  }
  atl::ComPtr<ISpTTSEngine> engine;
  atl::ComPtr<ISpObjectToken> token;
  HRESULT hr = createEngine(tokenPath, ISpTTSEngine::iid, engine.putVoid(), token.put(), why);
  if (FAILED(hr)) return hr;
  for (const TokenListing& t : listTokens(kVoiceTokens)) {
    if (t.path == tokenPath) language_ = t.language;
  }
  atl::ComPtr<ISpObjectWithToken> withToken;
  if (FAILED(hr = engine.queryInterface(&withToken))) {
    *why = "the voice takes no object token";
    return hr;
  }
  if (FAILED(hr = withToken->SetObjectToken(token.get()))) {
    *why = "the voice refused its token (" + hresultText(hr) + ")";
    return hr;
  }
  WAVEFORMATEX* wfx = nullptr;
  hr = engine->GetOutputFormat(&SPDFID_WaveFormatEx, nullptr, &formatId_, &wfx);
  if (FAILED(hr = takePcmFormat(hr, formatId_, wfx, &format_, "the voice", "output", "writes", why))) return hr;
  engine_ = std::move(engine);
  token_ = std::move(token);
  return S_OK;
}

HRESULT TtsHost::speak(const SpeakText& text, uint32_t flags) {
  if (!engine_) return E_UNEXPECTED;
  SpeakRecord record;
  record.firstByte = audio_.size();
  // The record must be in place before the voice runs, since the site methods write to
  // speaks_.back().
  speaks_.push_back(record);
  // Scheduled actions fire afresh in each call. siteGetActions indexes fired_ by scheduled_, so
  // the two need the same length while the voice speaks.
  fired_.assign(scheduled_.size(), false);
  pending_ = 0;
  current_ = TtsActions{};
  speaking_ = true;
  const HRESULT hr = engine_->Speak(flags, formatId_, &format_, text.fragments(), site_);
  speaking_ = false;
  speaks_.back().result = hr;
  return hr;
}

void TtsHost::protocolError(std::string what) {
  plat::debugWrite((u"sapi host: " + plat::utf8ToWide(what) + u"\n").c_str());
  protocolErrors_.push_back(std::move(what));
}

HRESULT TtsHost::siteAddEvents(const SPEVENT* events, uint32_t count) {
  if (!events && count) return E_POINTER;
  if (!speaking_) {
    protocolError("AddEvents outside a speak call");
    return E_UNEXPECTED;
  }
  HRESULT result = S_OK;
  // A refused event does not stop the loop: of three events with a bad second, the first and third
  // are kept and the call answers E_INVALIDARG.
  for (uint32_t i = 0; i < count; ++i) {
    const SPEVENT& e = events[i];
    const uint16_t id = e.eEventId;
    const bool voiceEvent = id == SPEI_TTS_BOOKMARK || id == SPEI_WORD_BOUNDARY || id == SPEI_PHONEME ||
                            id == SPEI_SENTENCE_BOUNDARY || id == SPEI_VISEME;
    if (!voiceEvent || e.elParamType > SPET_LPARAM_IS_STRING) {
      protocolError("AddEvents of event " + std::to_string(id) + " with parameter type " +
                    std::to_string(e.elParamType));
      result = E_INVALIDARG;
      continue;
    }
    // Offsets count from the start of this call's audio, not of audio(). With 3200 bytes written,
    // an event at 3200 passes and one at 3202 is refused, so the voice must write audio before
    // adding its events.
    if (e.ullAudioStreamOffset > speaks_.back().bytes) {
      protocolError("AddEvents of event " + std::to_string(id) + " at " + std::to_string(e.ullAudioStreamOffset) +
                    " with " + std::to_string(speaks_.back().bytes) + " bytes written");
      result = E_INVALIDARG;
      continue;
    }
    TtsEvent t;
    t.event = e;
    t.speak = uint32_t(speaks_.size());
    if (e.elParamType == SPET_LPARAM_IS_STRING) {
      if (const auto* text = reinterpret_cast<const char16_t*>(e.lParam)) {
        // Copied because the voice's string need not outlive this call; the stored lParam is
        // cleared for the same reason.
        for (size_t n = 0; text[n] && n < kMaxEventText; ++n) t.text += text[n];
      }
      t.event.lParam = 0;
    }
    events_.push_back(std::move(t));
  }
  return result;
}

uint32_t TtsHost::siteGetActions() {
  if (!speaking_) return SPVES_CONTINUE;
  // An action set for 3200 bytes stays silent at 1600 and joins pending_ at the first poll from
  // 3200 on. When several fall due together, their bits combine and the later one's values win. No
  // getter clears the abort bit.
  for (size_t i = 0; i < scheduled_.size(); ++i) {
    if (fired_[i] || scheduled_[i].afterBytes > speaks_.back().bytes) continue;
    fired_[i] = true;
    const TtsActions& a = scheduled_[i];
    pending_ |= a.actions;
    if (a.actions & SPVES_RATE) current_.rate = a.rate;
    if (a.actions & SPVES_VOLUME) current_.volume = a.volume;
    if (a.actions & SPVES_SKIP) current_.skip = a.skip;
  }
  return pending_;
}

HRESULT TtsHost::siteWrite(const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (!data && size) return E_POINTER;
  if (!speaking_) {
    protocolError("Write outside a speak call");
    return E_UNEXPECTED;
  }
  SpeakRecord& s = speaks_.back();
  // Counted before the size check, so a write refused there uses up a number too. With failWriteAt
  // 3 the third write fails and the fourth goes through; 0 switches the fault off, because the
  // count starts at 1.
  if (++s.writes == faults_.failWriteAt) return E_FAIL;
  if (size % 2) {
    protocolError("Write of " + std::to_string(size) + " bytes, not whole samples");
    return E_INVALIDARG;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  audio_.insert(audio_.end(), bytes, bytes + size);
  s.bytes += size;
  if (written) *written = size;
  return S_OK;
}

HRESULT TtsHost::siteGetRate(int32_t* rate) {
  if (!rate) return E_POINTER;
  *rate = current_.rate;
  pending_ &= ~SPVES_RATE;
  return S_OK;
}

HRESULT TtsHost::siteGetVolume(uint16_t* volume) {
  if (!volume) return E_POINTER;
  *volume = current_.volume;
  pending_ &= ~SPVES_VOLUME;
  return S_OK;
}

HRESULT TtsHost::siteGetSkipInfo(SPVSKIPTYPE* type, int32_t* count) {
  // A null pointer returns before the bit is cleared, so the skip stays pending for the next poll.
  if (!type || !count) return E_POINTER;
  *type = SPVST_SENTENCE;
  *count = current_.skip;
  pending_ &= ~SPVES_SKIP;
  return S_OK;
}

HRESULT TtsHost::siteCompleteSkip(int32_t skipped) {
  if (!speaking_) {
    protocolError("CompleteSkip outside a speak call");
    return E_UNEXPECTED;
  }
  // Kept as the voice told it, without a comparison to the skip asked for.
  speaks_.back().completedSkips.push_back(skipped);
  return S_OK;
}

}  // namespace sapi::host
