// Audio and events of a speak call: the speak loop's pieces written to the
// SAPI site cut at phoneme boundaries, its markers as sentence, word,
// phoneme, viseme and bookmark events placed at the audio that follows
// them, and the site's abort, skip, rate and volume actions polled between
// pieces.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/com/com_taskmem.h"
#include "sapi/synthesizer/engine/phoneme_tables.h"
#include "sapi/synthesizer/engine/tts_singleton.h"
#include "sapi/synthesizer/engine/tts_voice.h"

namespace tts {

namespace {

constexpr char kModule[] = "TLSAPI5";
// The units that fit in the bookmark buffer beside the terminator.
constexpr uint32_t kBookmarkChars = kBookmarkBytes / 2 - 1;

// Reads a bookmark name as a number: "12abc" gives 12, "-7" gives -7 and "abc" gives 0. Digits
// stop being added once the value reaches the 32-bit limit, so the 64-bit sum cannot overflow
// before it is clamped.
int32_t leadingNumber(const char16_t* name) {
  size_t i = 0;
  while (name[i] == u' ' || name[i] == u'\t') ++i;
  bool negative = false;
  if (name[i] == u'+' || name[i] == u'-') negative = name[i++] == u'-';
  int64_t n = 0;
  while (name[i] >= u'0' && name[i] <= u'9' && n < 0x7FFFFFFF) n = n * 10 + (name[i++] - u'0');
  n = std::min<int64_t>(n, 0x7FFFFFFF);
  return int32_t(negative ? -n : n);
}

}  // namespace

// Takes the block the core has filled and hands out the buffers for the next one. A call with null
// buffers has nothing to process and just receives them.
QxResult Singleton::OutPcmCallBack(void* user, uint16_t, int16_t** pcm, uint32_t* samples, TtsegOutMarker** markers,
                                   uint32_t* markerCount) {
  auto* e = static_cast<TtsVoice*>(user);
  logfe_OutText(e->logger, kModule, 4, 0, "Singleton::OutPcmCallBack : BEGIN");
  QxResult r = 0;
  if ((pcm && *pcm) || (markers && *markers)) {
    // Counts never go past the buffers this voice handed out.
    const uint32_t n = pcm && *pcm && samples ? std::min(*samples, kPcmSamples) : 0;
    const uint32_t m = markers && *markers && markerCount ? std::min(*markerCount, kMarkerCapacity) : 0;
    if (n > 0) {
      r = e->ProcessData(n, m);
    } else if (m > 0) {
      r = e->ProcessMarkers(m);
    }
  }
  // The full capacities are restored each time, since the core's counts came in through the same
  // variables.
  if (pcm) *pcm = e->pcm;
  if (samples) *samples = kPcmSamples;
  if (markers) *markers = e->markerList ? e->markerList->markers : nullptr;
  if (markerCount) *markerCount = kMarkerCapacity;
  return r;
}

// `start` and `end` keep their values from marker to marker, so a position that cannot be mapped
// leaves the earlier one in place. Only a word gets a substitute end: start 10 with textLen 5
// gives 15.
void TtsVoice::addTextEvent(const TtsegOutMarker& m, bool sentence, uint32_t* start, uint32_t* end) {
  if (converter) {
    uint32_t mapped = 0;
    if (converter->MapPosition(m.textPos, &mapped) == 0) *start = mapped;
    if (converter->MapPosition(m.textPos + m.textLen, &mapped) == 0) {
      *end = mapped;
    } else if (!sentence) {
      *end = *start + m.textLen;
    }
  }
  SPEVENT ev{};
  ev.eEventId = sentence ? SPEI_SENTENCE_BOUNDARY : SPEI_WORD_BOUNDARY;
  ev.elParamType = SPET_LPARAM_IS_UNDEFINED;
  ev.ullAudioStreamOffset = bytesToSite;
  ev.lParam = intptr_t(*start);
  // Both forms avoid an unsigned wrap when the end lies before the start: a sentence sends the
  // distance, a word sends 0.
  ev.wParam = sentence ? uintptr_t(*end > *start ? *end - *start : *start - *end) : uintptr_t(*end >= *start ? *end - *start : 0);
  site->AddEvents(&ev, 1);
}

// Sets currentViseme for the piece written next, so it must be called before that piece is sent.
// The duration in milliseconds goes into the upper half of wParam: 800 samples at 8000 Hz give
// 100.
void TtsVoice::addPhonemeEvent(uint32_t length) {
  currentViseme = visemeOf(currentPhoneme);
  uint16_t phone = 0;
  uint32_t entry = 0;
  // The phone stays 0 when the code has no name, the voice has no table or no entry matches.
  if (const char* name = phonemeNameOf(currentPhoneme); name && hasTable && ReversePhoneLookup(&table, name, &entry) == 0)
    phone = table.id(entry, 0);
  SPEVENT ev{};
  ev.eEventId = SPEI_PHONEME;
  ev.ullAudioStreamOffset = bytesToSite;
  ev.wParam = uintptr_t(uint64_t(length) * 1000 / sampleRate) << 16;
  ev.lParam = phone;
  site->AddEvents(&ev, 1);
}

void TtsVoice::addBookmarkEvent(uint32_t index) {
  const char16_t* name = converter ? converter->GetBookmark(index) : nullptr;
  if (!name || !bookmarkName) return;
  // A longer name is cut to what the buffer holds.
  size_t n = 0;
  while (name[n] && n < kBookmarkChars) ++n;
  std::memcpy(bookmarkName, name, n * sizeof(char16_t));
  bookmarkName[n] = 0;
  const size_t bytes = (n + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(bytes + 10));
  if (!copy) return;
  std::memcpy(copy, bookmarkName, bytes);
  SPEVENT ev{};
  ev.eEventId = SPEI_TTS_BOOKMARK;
  ev.elParamType = SPET_LPARAM_IS_STRING;
  ev.ullAudioStreamOffset = bytesToSite;
  // Widened as a signed value first, so a negative number keeps its sign in the pointer-sized
  // field.
  ev.wParam = uintptr_t(intptr_t(leadingNumber(bookmarkName)));
  ev.lParam = reinterpret_cast<intptr_t>(copy);
  site->AddEvents(&ev, 1);
  CoTaskMemFree(copy);
}

// Advances both counters by the whole piece whatever the result: `delivered` in samples, `written`
// in bytes.
QxResult TtsVoice::writePiece(uint32_t offsetSamples, uint32_t samples, uint32_t* delivered, uint32_t* written) {
  uint32_t bytes = 0;
  const QxResult r = SendDataGetAction(pcm + offsetSamples, samples, &bytes);
  *delivered += samples;
  *written += 2 * samples;
  return r;
}

// Cuts a block at its phonemes so that each event precedes its audio. `s` is the position compared
// with the markers' outPos, `w` the bytes of this block already sent. With n 1000, s 0 and
// phonemes at 0 and 400, the pieces are 400 and 600 samples.
QxResult TtsVoice::ProcessData(uint32_t n, uint32_t m) {
  logfe_OutText(logger, kModule, 3, 0, "CTTSEngObj::ProcessData : BEGIN");
  uint32_t s = samplesDelivered;
  uint32_t w = 0;
  bool first = true;
  blockBytes = 2 * n;
  // While a skip is pending, blocks still arriving are dropped.
  if (skipState == kSkipRequested) return 0;
  if (skipState == kSkipPerformed) {
    site->CompleteSkip(skipCount);
    skipState = 0;
  }
  const TtsegOutMarker* markers = markerList->markers;
  QxResult r = 0;
  // Audio ahead of the first marker goes out first, because events take the current byte count as
  // their offset.
  if (m > 0 && s < markers[0].outPos) {
    r = writePiece(0, std::min(n, markers[0].outPos - s), &s, &w);
    first = false;
    if (r != 0) return samplesDelivered = s, r;
  }
  uint32_t start = 0, end = 0;
  for (uint32_t i = 0; i < m; ++i) {
    if (site->GetActions() & SPVES_SKIP) {
      skipState = kSkipRequested;
      site->GetSkipInfo(&skipType, &skipCount);
      Singleton::SapiTtsEgBreak(instance);
      samplesDelivered = s;
      return 0;
    }
    const TtsegOutMarker& mk = markers[i];
    switch (mk.type) {
      case kTtsegMarkerSentence: addTextEvent(mk, true, &start, &end); break;
      case kTtsegMarkerWord: addTextEvent(mk, false, &start, &end); break;
      case kTtsegMarkerBookmark: addBookmarkEvent(mk.value); break;
      case kTtsegMarkerPhoneme: {
        const uint32_t p = mk.outPos;
        // A phoneme at position 0 after delivered audio means that positions have started again.
        if (s != 0 && p == 0) s = 0;
        const uint32_t room = n - w / 2;
        if (s < p && first) {
          const uint32_t gap = std::min(p - s, room);
          first = false;
          if (gap > 0 && (r = writePiece(w / 2, gap, &s, &w)) != 0) return samplesDelivered = s, r;
        }
        const int64_t left = int64_t(n) - w / 2;
        int64_t length = 0;
        bool found = false;
        // Looks for the next phoneme that lies further on; phonemes at the same position give
        // length 0 and are passed over.
        for (uint32_t k = i + 1; k < m && !found; ++k) {
          if (markers[k].type != kTtsegMarkerPhoneme) continue;
          length = s < p ? int64_t(markers[k].outPos) - p : int64_t(markers[k].outPos) - s;
          found = length > 0;
        }
        // With no later phoneme the piece takes the rest of the block. A length reaching past the
        // block is cut: 400 samples sent of 1000 and a length of 800 leave 600.
        if (!found) {
          if (length == 0) length = left;
          else if (length + w / 2 > n) length = left;
        } else if (length + w / 2 > n) {
          length = left;
        }
        // A block already used up gives length 0, and a phoneme behind the position a negative
        // one; neither gets an event.
        if (length > 0 && length <= int64_t(n)) {
          currentPhoneme = uint16_t(mk.value & 0xFFFF);
          addPhonemeEvent(uint32_t(length));
          if ((r = writePiece(w / 2, uint32_t(length), &s, &w)) != 0) return samplesDelivered = s, r;
        }
        break;
      }
      default: break;
    }
  }
  // Sends what the phonemes did not cover, which is the whole block when it has none.
  if (w == 0) {
    r = writePiece(0, n, &s, &w);
  } else if (w / 2 < n) {
    r = writePiece(w / 2, n - w / 2, &s, &w);
  }
  samplesDelivered = s;
  logfe_OutText(logger, kModule, 3, 0, "CTTSEngObj::ProcessData : END");
  return r;
}

// Serves calls without samples. Phoneme markers are passed over, since their event needs a length
// of audio.
QxResult TtsVoice::ProcessMarkers(uint32_t m) {
  uint32_t start = 0, end = 0;
  for (uint32_t i = 0; i < m; ++i) {
    const TtsegOutMarker& mk = markerList->markers[i];
    if (mk.type == kTtsegMarkerSentence) addTextEvent(mk, true, &start, &end);
    if (mk.type == kTtsegMarkerWord) addTextEvent(mk, false, &start, &end);
    if (mk.type == kTtsegMarkerBookmark) addBookmarkEvent(mk.value);
  }
  return 0;
}

// Polls the site before each piece. Abort and skip stop the core and return a nonzero code, which
// ProcessData passes back through the callback, and the piece is not written.
QxResult TtsVoice::SendDataGetAction(const int16_t* data, uint32_t n, uint32_t* written) {
  logfe_OutText(logger, kModule, 4, 0, "CTTSEngObj::SendDataGetAction : BEGIN");
  const uint32_t actions = site->GetActions();
  if (actions & SPVES_ABORT) {
    Singleton::SapiTtsEgBreak(instance);
    return QxResult(kAborted);
  }
  if (actions & SPVES_SKIP) {
    skipState = kSkipRequested;
    site->GetSkipInfo(&skipType, &skipCount);
    Singleton::SapiTtsEgBreak(instance);
    return QxResult(kSkipRequested);
  }
  if (actions & SPVES_RATE) {
    int32_t rate = 0;
    if (SUCCEEDED(site->GetRate(&rate)) && rate >= -10 && rate <= 10) {
      TtsegParam p{};
      p.id = kTtsegRate;
      // Maps -10..10 onto the engine's scale: 0 gives 50, 10 gives 100, and -10 would give 0 but
      // is raised to 1.
      p.value = uint16_t(std::clamp(rate * 5 + 50, 1, 100));
      Singleton::SapiTtsEgSetParams(instance, &p);
    }
  }
  if (actions & SPVES_VOLUME) {
    uint16_t volume = 100;
    if (SUCCEEDED(site->GetVolume(&volume))) {
      TtsegParam p{};
      p.id = kTtsegVolume;
      p.value = std::min<uint16_t>(volume, maxVolume);
      Singleton::SapiTtsEgSetParams(instance, &p);
    }
  }
  if (currentViseme > 21) currentViseme = 0;
  SPEVENT ev{};
  ev.eEventId = SPEI_VISEME;
  ev.ullAudioStreamOffset = bytesToSite;
  // Milliseconds in the upper half, as for phonemes. The viseme event precedes the write, so its
  // offset is where this piece begins.
  ev.wParam = uintptr_t(uint64_t(n) * 2000 / (2 * uint64_t(sampleRate))) << 16;
  ev.lParam = currentViseme;
  site->AddEvents(&ev, 1);
  if (blockBytes == 0 || n == 0) return 0;
  totalBytes += 2 * n;
  logfe_OutText(logger, kModule, 3, 0, "CTTSEngObj::SendDataGetAction : %d", int(2 * n));
  const HRESULT hr = site->Write(data, 2 * n, written);
  // Moved on only after the write, so that later events are placed at the audio that follows.
  bytesToSite += 2 * n;
  logfe_OutText(logger, kModule, 4, 0, "CTTSEngObj::SendDataGetAction : END");
  return QxResult(hr);
}

}  // namespace tts
