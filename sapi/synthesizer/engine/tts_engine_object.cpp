/*
 * Carries one SAPI voice from creation to release and runs its speak calls. Construction opens a
 * core instance and allocates the buffers that the output callback fills and reads; the token then
 * supplies the voice, its sample rate, the conversion table and the optional lexicon. Speak puts
 * the site, the fragments and a new converter into the object, where the output code finds them,
 * and clears them before it returns. A skip requested during output is carried out once GenPcmBuf
 * has returned, while the converter and the site still exist.
 */
#include "sapi/synthesizer/engine/tts_engine_object.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_codepage.h"
#include "platform/plat_probe.h"
#include "platform/plat_thread.h"
#include "platform/sapi/sapi_format.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/engine/tts_singleton.h"

namespace tts {

namespace {

constexpr char kModule[] = "TLSAPI5";

// Expects a variable `logger` in scope, which the members of the voice have as a field.
#define ELOG(level, ...) logfe_OutText(logger, kModule, (level), 0, __VA_ARGS__)

// A string value of the token, 8-bit and cut to `limit` bytes; false when
// the value is not there.
bool readString(ISpObjectToken* token, const char16_t* name, char* out, size_t limit) {
  char16_t* value = nullptr;
  if (FAILED(token->GetStringValue(name, &value)) || !value) return false;
  // The text is narrowed before it is cut, so `limit` counts bytes, not UTF-16 units, and `out`
  // must hold limit + 1 bytes: a limit of 30 needs 31 with the NUL.
  std::string narrow = plat::wideToAnsi(value);
  CoTaskMemFree(value);
  if (narrow.size() > limit) narrow.resize(limit);
  std::memcpy(out, narrow.c_str(), narrow.size() + 1);
  return true;
}

// A COM object pointer that can be called: readable, with a readable
// method table whose first method is code.
bool callable(const void* object) {
  if (!object || plat::isBadReadPtr(object, sizeof(void*))) return false;
  // The order matters: the object is probed before its first word is read as the method table, and
  // the table before its first slot is read.
  const void* const* table = *static_cast<const void* const* const*>(object);
  return table && !plat::isBadReadPtr(table, sizeof(void*)) && !plat::isBadCodePtr(table[0]);
}

}  // namespace

HRESULT CTTSEngObj::FinalConstruct() {
  Singleton::GetInstance();
  logger = Singleton::logger();
  ELOG(3, "CTTSEngObj::FinalConstruct : BEGIN");
  coreOpen = Singleton::SapiCoreOpen(&instance, this);
  if (coreOpen != 0) {
    ELOG(0, "pSingleton->SapiCoreOpen : FAIL (%d)", int(coreOpen));
    return HRESULT(coreOpen);
  }
  HeapHandle heap = Singleton::heap();
  // The callback offers the core exactly kPcmSamples samples and kMarkerCapacity markers and cuts
  // the returned counts to the same limits, so a change of either size must reach both places.
  pcm = static_cast<int16_t*>(heap_Alloc(heap, kPcmSamples * sizeof(int16_t)));
  bookmarkName = static_cast<char16_t*>(heap_Calloc(heap, kBookmarkBytes, 1));
  void* record = heap_Alloc(heap, sizeof(MarkerList));
  // The heap returns raw memory, so placement new gives the list its initial member values; the
  // release below frees it without running a destructor.
  if (record) markerList = new (record) MarkerList;
  if (markerList) markerList->markers = static_cast<TtsegOutMarker*>(heap_Calloc(heap, kMarkerCapacity, sizeof(TtsegOutMarker)));
  markupMode = 0;
  if (!pcm || !bookmarkName || !markerList || !markerList->markers) {
    ELOG(0, "pSingleton->SapiCoreOpen : Memory allocation failure");
    return E_OUTOFMEMORY;
  }
  ELOG(3, "CTTSEngObj::FinalConstruct : END");
  return S_OK;
}

// Gives back what construction, the token and a speak call acquired. Each item is tested first, so
// an object that never got a token or a lexicon is released the same way.
void CTTSEngObj::FinalRelease() {
  ELOG(3, "CTTSEngObj::FinalRelease : BEGIN");
  if (lexicon) lexicon->Release();
  lexicon = nullptr;
  if (hasTable) Singleton::CloseConvTable(this);
  Singleton::SapiTtsEgClose(instance, dcteg, this);
  if (qx::kCe5) Singleton::CloseVoiceRegistry(this);
  // The singleton is told of a released voice only when this object held a voice resource.
  if (resource.ptr) {
    rsrc_Close(resource);
    Singleton::VoiceReleased();
  }
  HeapHandle heap = Singleton::heap();
  if (heap) {
    if (pcm) heap_Free(heap, pcm);
    // The marker array goes first, because its address is stored inside the list freed next.
    if (markerList && markerList->markers) heap_Free(heap, markerList->markers);
    if (markerList) heap_Free(heap, markerList);
    if (bookmarkName) heap_Free(heap, bookmarkName);
    if (textCopy) heap_Free(heap, textCopy);
  }
  if (token) token->Release();
  token = nullptr;
  Singleton::SetReloadFlag();
}

HRESULT CTTSEngObj::SetObjectToken(ISpObjectToken* newToken) {
  if (!callable(newToken)) return E_INVALIDARG;
  if (!token) {
    token = newToken;
    token->AddRef();
  }
  Singleton::GetInstance();
  logger = Singleton::logger();
  ELOG(3, "CTTSEngObj::SetObjectToken : BEGIN");
  // Everything the voice needs is read on each call, so readToken has to replace the lexicon and
  // table of an earlier call.
  const HRESULT hr = readToken();
  if (FAILED(hr)) ELOG(0, "CTTSEngObj::SetObjectToken : FAIL (%d)", int(hr));
  ELOG(3, "CTTSEngObj::SetObjectToken : END");
  return hr;
}

// VoiceName, Language and LangCode are required and end the read when missing; the other values
// have defaults or are optional. The strings must be read before the voice is set and the table
// opened, since both calls use them.
HRESULT CTTSEngObj::readToken() {
  char scratch[140];
  if (!readString(token, u"VoiceData", scratch, 138)) std::strcpy(reduction, "FULL");
  if (!readString(token, u"VoiceName", voiceName, 30)) return SPERR_TTS_ENGINE_EXCEPTION;
  ELOG(3, "CTTSEngObj::SetObjectToken : Voice (%s)", voiceName);
  if (!readString(token, u"Language", language, 50)) return SPERR_TTS_ENGINE_EXCEPTION;
  ELOG(3, "CTTSEngObj::SetObjectToken : Language (%s)", language);
  if (!readString(token, u"LangCode", langCode, 30)) return SPERR_TTS_ENGINE_EXCEPTION;
  ELOG(3, "CTTSEngObj::SetObjectToken : LangCode (%s)", langCode);
  // The code goes into registry paths and data names.
  if (!isLanguageCode(langCode)) {
    // Emptied so that a rejected code does not stay in the field that Speak passes to the
    // converter.
    langCode[0] = 0;
    return SPERR_TTS_ENGINE_EXCEPTION;
  }
  if (!readString(token, u"Reduction", reduction, 30)) std::strcpy(reduction, "FULL");
  ELOG(3, "CTTSEngObj::SetObjectToken : Reduction (%s)", reduction);
  if (!readString(token, u"Encoding", encoding, 30)) std::strcpy(encoding, "encrypt");
  ELOG(3, "CTTSEngObj::SetObjectToken : Encoding (%s)", encoding);
  csppDatabase[0] = 0;
  // Kept as UTF-16, unlike the other strings, and cut to 255 units plus the terminator.
  if (char16_t* value = nullptr; SUCCEEDED(token->GetStringValue(u"CSPP Database", &value)) && value) {
    size_t n = 0;
    while (value[n] && n < 255) csppDatabase[n] = value[n], ++n;
    csppDatabase[n] = 0;
    CoTaskMemFree(value);
  }
  uint32_t useLexicon = 0;
  if (SUCCEEDED(token->GetDWORD(u"UseSapiLexicon", &useLexicon)) && useLexicon == 1) {
    // An existing lexicon is reused when the token is read again; without the value 1 it is
    // released and the converter gets null.
    if (!lexicon) CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpLexicon::iid, reinterpret_cast<void**>(&lexicon));
  } else if (lexicon) {
    lexicon->Release();
    lexicon = nullptr;
  }
  char frequency[32];
  frequencyCode = 8;
  sampleRate = 8000;
  if (readString(token, u"Frequency", frequency, 30)) {
    frequencyCode = uint32_t(std::strtoul(frequency, nullptr, 10));
    // The token gives whole kilohertz, so 11 and 22 select the exact rates 11025 and 22050.
    // GetOutputFormat and the event durations both depend on sampleRate.
    switch (frequencyCode) {
      case 8: sampleRate = 8000; break;
      case 11: sampleRate = 11025; break;
      case 16: sampleRate = 16000; break;
      case 22: sampleRate = 22050; break;
      default: break;
    }
  }
  uint32_t priority = 0;
  if (SUCCEEDED(token->GetDWORD(u"Priority", &priority)) && priority <= 256)
    plat::ceSetThreadPriority(plat::currentThread(), int(priority));
  ppType[0] = 0;
  if (readString(token, u"PP Type", ppType, 50)) ELOG(3, "CTTSEngObj::SetObjectToken : PP Type (%s)", ppType);

  bool roundFailed = false;
  const QxResult voice = Singleton::SapiTtsEgSetVoice(instance, voiceName, this, &roundFailed);
  // Without its voice the object cannot speak: the round's failure fails
  // the call (a user dictionary that does not load does not).
  if (roundFailed) return FAILED(HRESULT(voice)) ? HRESULT(voice) : E_FAIL;
  // A table left from an earlier read is closed before the one for the new language is opened.
  if (hasTable) Singleton::CloseConvTable(this);
  Singleton::OpenConvTable(langCode, this);
  if (ppType[0]) {
    char* copy = static_cast<char*>(heap_Calloc(Singleton::heap(), 256, 1));
    if (copy) {
      // The buffer is zeroed and one byte longer than the copy, so even a text of 255 bytes stays
      // terminated. It is freed as soon as the parameter call returns.
      std::strncpy(copy, ppType, 255);
      TtsegParam p{};
      p.id = kTtsegTypeOfDoc;
      p.string = copy;
      Singleton::SapiTtsEgSetParams(instance, &p);
      heap_Free(Singleton::heap(), copy);
    }
  }
  return S_OK;
}

HRESULT CTTSEngObj::GetObjectToken(ISpObjectToken** out) {
  if (!out || plat::isBadWritePtr(out, sizeof *out)) return E_POINTER;
  *out = token;
  // Without a token the caller gets null and S_FALSE; otherwise it receives its own reference and
  // must release it.
  if (!token) return S_FALSE;
  token->AddRef();
  return S_OK;
}

HRESULT CTTSEngObj::GetOutputFormat(const GUID*, const WAVEFORMATEX* target, GUID* formatId, WAVEFORMATEX** format) {
  Singleton::GetInstance();
  // The target must be readable whole, with the format data its cbSize
  // counts.
  if (target && (plat::isBadReadPtr(target, sizeof *target) ||
                 plat::isBadReadPtr(target, sizeof *target + target->cbSize)))
    return SPERR_UNSUPPORTED_FORMAT;
  if (!formatId) return E_INVALIDARG;
  SPSTREAMFORMAT f = SPSF_NoAssignedFormat;
  // The answer follows the voice's own rate; the target format is only checked for readability and
  // does not influence the choice.
  switch (sampleRate) {
    case 8000: f = SPSF_8kHz16BitMono; break;
    case 11025: f = SPSF_11kHz16BitMono; break;
    case 16000: f = SPSF_16kHz16BitMono; break;
    case 22050: f = SPSF_22kHz16BitMono; break;
    default: return SPERR_UNSUPPORTED_FORMAT;
  }
  return SpConvertStreamFormatEnum(f, formatId, format);
}

HRESULT CTTSEngObj::Speak(uint32_t flags, const GUID&, const WAVEFORMATEX*, const SPVTEXTFRAG* list,
                          ISpTTSEngineSite* speakSite) {
  ELOG(3, "CTTSEngObj::Speak : BEGIN");
  Singleton::GetInstance();
  // SPF_NLP_SPEAK_PUNC is the one flag accepted; any other bit rejects the call.
  if ((flags & ~SPF_NLP_SPEAK_PUNC) != 0 || !speakSite || !list) return E_INVALIDARG;
  if (!callable(speakSite) || plat::isBadReadPtr(list, sizeof *list)) return E_INVALIDARG;
  fragments = list;
  firstTextStart = list->pTextStart;
  firstTextEnd = list->pTextStart ? list->pTextStart + list->ulTextLen : nullptr;
  site = speakSite;
  totalBytes = 0;
  int32_t rate = 0;
  uint16_t volume = 100;
  // Rate 0 and volume 100 stand unless the site flags a change. Later changes are picked up by
  // SendDataGetAction between pieces of audio.
  const uint32_t actions = site->GetActions();
  if (actions & SPVES_RATE) site->GetRate(&rate);
  if (actions & SPVES_VOLUME) site->GetVolume(&volume);
  samplesDelivered = 0;
  ConverterSetup setup;
  setup.instance = instance;
  setup.heap = Singleton::heap();
  setup.broker = Singleton::productBroker();
  setup.fragments = list;
  setup.table = hasTable ? &table : nullptr;
  setup.sapiRate = rate;
  setup.sapiVolume = volume;
  setup.maxVolume = maxVolume;
  setup.languageCode = langCode;
  setup.csppDatabase = csppDatabase;
  setup.lexicon = lexicon;
  converter = new (std::nothrow) CTtsFragConverter(setup);
  if (!converter) {
    site = nullptr;
    return E_OUTOFMEMORY;
  }
  // Clears a skip left by an earlier call and restarts the byte count, which gives every event its
  // stream offset.
  skipState = 0;
  bytesToSite = 0;
  GenPcmBuf();
  // Must run before the converter is deleted, because audio produced by a skip still maps text
  // positions and looks up bookmarks through it.
  skipLoop();
  delete converter;
  converter = nullptr;
  if (textCopy) heap_Free(Singleton::heap(), textCopy);
  textCopy = nullptr;
  site = nullptr;
  fragments = nullptr;
  ELOG(3, "CTTSEngObj::Speak : END");
  return S_OK;
}

// Repeats as long as output during a skip requests another one. The state is set to kSkipPerformed
// first, so that the next block of audio reports the skip to the site.
void CTTSEngObj::skipLoop() {
  while (skipState == kSkipRequested) {
    skipState = kSkipPerformed;
    QxResult r = 0;
    if (skipCount < 0) {
      // Widening to 64 bits before the negation keeps the most negative count from overflowing.
      r = Singleton::SapiTtsEgSkipBackward(instance, uint32_t(-int64_t(skipCount)));
      // A skip the core refuses is retried one step shorter. From -3 it tries 3, 2 and 1 backward,
      // then stops at 0; skipCount is left at the number that worked, which ProcessData passes to
      // CompleteSkip.
      while (r != 0 && skipCount < 0) {
        ++skipCount;
        r = skipCount < 0 ? Singleton::SapiTtsEgSkipBackward(instance, uint32_t(-int64_t(skipCount))) : r;
      }
    } else {
      r = Singleton::SapiTtsEgSkipForward(instance, uint32_t(skipCount));
      while (r != 0 && skipCount > 0) {
        --skipCount;
        r = skipCount > 0 ? Singleton::SapiTtsEgSkipForward(instance, uint32_t(skipCount)) : r;
      }
    }
    if (skipCount == 0 && r != 0) break;
  }
}

}  // namespace tts
