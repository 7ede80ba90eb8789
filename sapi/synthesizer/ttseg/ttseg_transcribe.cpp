// Transcription: the input text through the pre-processor and the
// grapheme-to-phoneme component's broad transcription, its phoneme text and
// markers handed to the adapter's transcription callback in pieces that fit
// the buffers the adapter hands out.
#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

// One sentence's phoneme text (block 14) and markers (block 18) in pieces.
// The markers of a piece are those block 12 counts for the piece's text
// positions; the rest go with the last piece.
QxResult sendSentence(Object* o) {
  MessageObject* m = o->sentence;
  uint32_t length = 0, records = 0, positions = 0;
  MessageBlock* phonemes = blockOf(m, kPhonemeTag, 1, &length);
  MessageBlock* counts = blockOf(m, kMarkerCountTag, 1, &positions);
  const TtsegOutMarker* list = markersOf(m, &records);
  const char* text = phonemes ? static_cast<const char*>(phonemes->data) : "";
  if (!phonemes) length = 0;
  if (!list) records = 0;
  const auto* perPosition = counts ? static_cast<const uint8_t*>(counts->data) : nullptr;

  uint32_t at = 0, sentMarkers = 0;
  for (bool first = true; first || at < length || sentMarkers < records; first = false) {
    char* buffer = nullptr;
    TtsegOutMarker* markers = nullptr;
    uint32_t capacity = 0, markerCapacity = 0;
    QxResult r = o->outTranscribe(o, 0, &buffer, &capacity, &markers, &markerCapacity);
    if (r != 0) return r;
    if (!buffer) capacity = 0;
    if (!markers) markerCapacity = 0;
    uint32_t n = length - at < capacity ? length - at : capacity;
    uint32_t k = 0;
    // The markers of the text positions this piece takes, as far as they fit.
    for (uint32_t p = 0; p < n; ++p) {
      const uint32_t here = perPosition && at + p < positions ? perPosition[at + p] : 0;
      if (k + here > markerCapacity || sentMarkers + k + here > records) {
        n = p;
        break;
      }
      k += here;
    }
    const bool textDone = at + n >= length;
    if (textDone) k = records - sentMarkers < markerCapacity ? records - sentMarkers : markerCapacity;
    if (n == 0 && k == 0 && !(textDone && sentMarkers >= records)) return qx::result(kBufferTooSmall);
    if (n) std::memcpy(buffer, text + at, n);
    if (k) std::memcpy(markers, list + sentMarkers, k * sizeof *list);
    at += n;
    sentMarkers += k;
    const uint32_t flags = (at >= length ? 1u : 0u) | (sentMarkers >= records ? 2u : 0u);
    uint32_t pieceLength = n, pieceMarkers = k;
    if ((r = o->outTranscribe(o, flags, &buffer, &pieceLength, &markers, &pieceMarkers)) != 0) return r;
    if (n == 0 && k == 0) break;
  }
  return 0;
}

QxResult transcribe(Object* o) {
  if (!o->g2p.table->TranscribeBroadQxp) {
    TTSEG_LOG(o->record, kLogError, "TranscribeBroadQxp function is not implemented");
    return qx::result(kUnsupported);
  }
  QxResult r = openRun(o);
  if (r != 0) return r;
  for (;;) {
    if (ttseg_NextSentence(o) != 0) {
      sendTranscriptionDone(o);
      return 0;
    }
    if (runState(o) == kInterrupted) {
      TTSEG_LOG(o->record, kLogTrace, "Transcribe is interrupted");
      return 0;
    }
    o->last.firstPiece = 1;
    r = o->g2p.table->TranscribeBroadQxp(o->g2p.instance, o->sentence);
    if (failed(r)) {
      TTSEG_LOG(o->record, kLogError, "TranscribeBroadQxp function failure (%d)", int(qx::resultNumber(r)));
      return r;
    }
    if (runState(o) == kInterrupted) {
      TTSEG_LOG(o->record, kLogTrace, "Transcribe is interrupted");
      return 0;
    }
    if ((r = sendSentence(o)) != 0) return r;
    msg_SetTag(o->sentence, kPhonemeTag, kSentenceTextTag);
  }
}

}  // namespace

QxResult sendTranscriptionDone(Object* o) {
  TTSEG_LOG(o->record, kLogTrace, "Send TTS_OUT_DONE message for Transcribe");
  return sendEnd(o, o->callbacks.transcription, o->last.text);
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_OutTranscribe(Object* o, uint32_t flags, char** text, uint32_t* length, TtsegOutMarker** markers,
                             uint32_t* count) {
  if (!o->callbacks.transcription) return 0;
  uint16_t code;
  if (*length != 0 || *count != 0) {
    const bool last = flags == 3;
    code = o->last.firstPiece ? (last ? kOutOnlyPiece : kOutFirstPiece) : (last ? kOutLastPiece : kOutFurtherPiece);
    o->last.firstPiece = 0;
    TTSEG_LOG(o->record, kLogTrace, "Send %d message PCM Length: %d  Marker No: %d", code, int(*length), int(*count));
    if (*length != 0) TTSEG_LOG(o->record, kLogText, "Phoneme : %.*s", int(*length), *text);
  } else if (o->last.pcmLength != 0 || o->last.markerCount != 0) {
    // The buffers handed out last are still empty: no call needed.
    *text = o->last.text;
    *length = o->last.pcmLength;
    *markers = o->last.markers;
    *count = o->last.markerCount;
    return 0;
  } else {
    code = kOutBufferRequest;
    TTSEG_LOG(o->record, kLogTrace, "Send TTSEG_OUT_BUFREQ message for Transcribe");
  }
  QxResult r = o->callbacks.transcription(o->user, code, text, length, markers, count);
  o->last.text = *text;
  o->last.pcmLength = *length;
  o->last.markers = *markers;
  o->last.markerCount = *count;
  return r;
}

extern "C" QxResult ttseg_Transcribe(SafeHandle instance) {
  Object* o = nullptr;
  uint32_t old = kIdle;
  QxResult r = beginRun(instance, "TTSEG Transcribe : Begin", "Language is not initialized", &o, &old);
  if (r != 0) return r;
  clearRunState(o);
  resetSpeakState(o);
  r = transcribe(o);
  endRun(o, r, true);
  const QxResult restored = restoreDefaults(o);
  restoreState(o, old);
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Transcribe : End");
  // A failure of the transcription is not reported as success.
  return failed(r) ? r : restored;
}
