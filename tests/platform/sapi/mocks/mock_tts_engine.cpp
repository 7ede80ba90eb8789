/*
 * Plays a voice whose audio and events follow from the text alone, so tests can work out what to
 * expect. Speak takes the fragments in order, looks at the site's pending actions before each one,
 * and writes an amount of audio set by the text length or the silence time. Events are placed by a
 * running count of the bytes written, so they have to be raised before the audio they belong to.
 * What the host asked and what each fragment held goes into the log.
 */
#include "tests/platform/sapi/mocks/mock_tts_engine.h"

#include <cstring>

#include "platform/atl/atl_factory.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_debug.h"

namespace mock {

HRESULT MockTtsEngine::registerClass(uint32_t* cookie) {
  atl::ComPtr<IUnknown> factory;
  HRESULT hr = atl::Object<atl::ClassFactory<MockTtsEngine>>::create(nullptr, nullptr, IID_IUnknown, factory.putVoid());
  if (FAILED(hr)) return hr;
  return CoRegisterClassObject(kMockVoice, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
}

HRESULT MockTtsEngine::SetObjectToken(ISpObjectToken* token) {
  log.push_back("SetObjectToken");
  token_ = atl::ComPtr<ISpObjectToken>(token);
  char16_t* name = nullptr;
  // A token without a VoiceName makes the engine fail to initialize, which gives tests a way to
  // provoke that error.
  if (FAILED(token->GetStringValue(u"VoiceName", &name))) return SPERR_TTS_ENGINE_EXCEPTION;
  voiceName = plat::utf16ToUtf8(name);
  CoTaskMemFree(name);
  return S_OK;
}

HRESULT MockTtsEngine::GetObjectToken(ISpObjectToken** token) {
  *token = token_.get();
  if (!*token) return S_FALSE;
  (*token)->AddRef();
  return S_OK;
}

// The format the host would like is ignored; the answer is fixed, and Speak refuses a sample rate
// other than kVoiceRate.
HRESULT MockTtsEngine::GetOutputFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** format) {
  log.push_back("GetOutputFormat");
  return SpConvertStreamFormatEnum(SPSF_22kHz16BitMono, formatId, format);
}

HRESULT MockTtsEngine::Speak(uint32_t flags, const GUID& formatId, const WAVEFORMATEX* format,
                             const SPVTEXTFRAG* fragments, ISpTTSEngineSite* site) {
  log.push_back("Speak flags=" + std::to_string(flags));
  if (!(formatId == SPDFID_WaveFormatEx) || !format || format->nSamplesPerSec != kVoiceRate || !site) {
    return E_INVALIDARG;
  }
  uint64_t written = 0;
  auto event = [&](uint16_t id, uintptr_t w, intptr_t l, uint16_t type = SPET_LPARAM_IS_UNDEFINED) {
    SPEVENT e{};
    e.eEventId = id;
    e.elParamType = type;
    // eventsAhead moves the events past the audio written so far; at 0 they fall exactly where the
    // next audio begins.
    e.ullAudioStreamOffset = written + eventsAhead;
    e.wParam = w;
    e.lParam = l;
    return site->AddEvents(&e, 1);
  };
  auto audio = [&](size_t samples) {
    std::vector<int16_t> pcm(samples);
    // A ramp from 0 to 4900 that repeats every 50 samples.
    for (size_t i = 0; i < samples; ++i) pcm[i] = int16_t((i % 50) * 100);
    uint32_t done = 0;
    const HRESULT hr = site->Write(pcm.data(), uint32_t(samples * 2), &done);
    // The site may take less than it was offered, so the count follows what it reports, even when
    // the write fails.
    written += done;
    return hr;
  };
  if (fragments) event(SPEI_SENTENCE_BOUNDARY, 0, 0);
  for (const SPVTEXTFRAG* f = fragments; f; f = f->pNext) {
    // Actions are polled once per fragment, so an abort takes effect between fragments and not
    // within one. It still returns S_OK.
    const uint32_t actions = site->GetActions();
    if (actions & SPVES_ABORT) {
      log.push_back("abort");
      return S_OK;
    }
    if (actions & SPVES_SKIP) {
      SPVSKIPTYPE type{};
      int32_t count = 0;
      site->GetSkipInfo(&type, &count);
      // The whole count is reported as skipped, though the current fragment is spoken all the
      // same.
      site->CompleteSkip(count);
      log.push_back("skip " + std::to_string(count));
    }
    if (actions & SPVES_RATE) {
      int32_t rate = 0;
      site->GetRate(&rate);
      log.push_back("rate " + std::to_string(rate));
    }
    if (actions & SPVES_VOLUME) {
      uint16_t volume = 0;
      site->GetVolume(&volume);
      log.push_back("volume " + std::to_string(volume));
    }
    const std::u16string text(f->pTextStart, f->ulTextLen);
    log.push_back("frag " + std::to_string(f->State.eAction) + " @" + std::to_string(f->ulTextSrcOffset) + " \"" +
                  plat::utf16ToUtf8(text) + "\"");
    switch (f->State.eAction) {
      case SPVA_Speak:
      case SPVA_SpellOut:
      case SPVA_Pronounce:
        for (size_t at = 0; at < text.size();) {
          while (at < text.size() && text[at] == u' ') ++at;
          size_t end = at;
          while (end < text.size() && text[end] != u' ') ++end;
          // The event carries the word's length and its place in the source: "Hello world" at
          // offset 12 gives 5 at 12 and 5 at 18. All words of a fragment are announced before its
          // audio, so they share one stream offset.
          if (end > at) event(SPEI_WORD_BOUNDARY, end - at, intptr_t(f->ulTextSrcOffset + at));
          at = end;
        }
        if (HRESULT hr = audio(text.size() * kSamplesPerChar); FAILED(hr)) return hr;
        break;
      case SPVA_Silence:
        // Multiplying before dividing keeps times below a second from becoming zero, as 300 / 1000
        // would.
        if (HRESULT hr = audio(size_t(f->State.SilenceMSecs) * kVoiceRate / 1000); FAILED(hr)) return hr;
        break;
      case SPVA_Bookmark: {
        // The copy includes the terminator, since the event passes the name as a string without a
        // length. It remains the engine's and is freed once AddEvents has returned.
        auto* name = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
        std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        event(SPEI_TTS_BOOKMARK, 0, reinterpret_cast<intptr_t>(name), SPET_LPARAM_IS_STRING);
        CoTaskMemFree(name);
        break;
      }
      // Sections and unknown tags are logged above but produce neither audio nor events.
      default: break;
    }
  }
  return S_OK;
}

}  // namespace mock
