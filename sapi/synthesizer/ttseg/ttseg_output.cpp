// The output protocol between the voice font and the adapter: the voice
// font asks for buffers (both counts 0), fills them and hands them back
// piece by piece; the glue turns the markers' output positions into sample
// offsets from the start of the speak, maps their text positions back to
// the engine text and forwards the piece to the adapter's output callback,
// whose answer (empty buffers for the next piece, their capacities in the
// counts) goes back to the voice font.
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

QxResult callOutput(Object* o, uint16_t code, int16_t** pcm, uint32_t* pcmCount, TtsegOutMarker** markers,
                    uint32_t* markerCount) {
  QxResult r = o->callbacks.output(o->user, code, pcm, pcmCount, markers, markerCount);
  o->last.pcm = *pcm;
  o->last.pcmLength = *pcmCount;
  o->last.markers = *markers;
  o->last.markerCount = *markerCount;
  return r;
}

// A code without data and with null buffers.
QxResult sendBare(Object* o, uint16_t code, const char* line) {
  TTSEG_LOG(o->record, kLogTrace, "%s", line);
  if (!o->callbacks.output) return 0;
  int16_t* pcm = nullptr;
  TtsegOutMarker* markers = nullptr;
  uint32_t pcmCount = 0, markerCount = 0;
  return o->callbacks.output(o->user, code, &pcm, &pcmCount, &markers, &markerCount);
}

}  // namespace

QxResult sendDone(Object* o) {
  TTSEG_LOG(o->record, kLogTrace, "Send TTS_OUT_DONE message");
  return sendEnd(o, o->callbacks.output, o->last.pcm);
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_OutVoice(void* user, uint32_t lastFlag, int16_t** pcm, uint32_t* pcmCount, TtsegOutMarker** markers,
                        uint32_t* markerCount) {
  auto* o = static_cast<Object*>(user);
  if (!o || !pcm || !pcmCount || !markers || !markerCount) return qx::result(kNullPointer);
  if (!o->callbacks.output) return qx::result(kNullPointer);
  // The voice font can only have written into the buffers the adapter
  // handed out: counts beyond their capacities are cut to them.
  uint32_t n = *pcm ? *pcmCount : 0;
  uint32_t m = *markers ? *markerCount : 0;
  if (n > o->last.pcmLength) n = o->last.pcmLength;
  if (m > o->last.markerCount) m = o->last.markerCount;
  uint16_t code;
  if (n == 0 && m == 0) {
    code = kOutBufferRequest;
    TTSEG_LOG(o->record, kLogTrace, "Send TTSEG_OUT_BUFREQ message");
  } else {
    const bool last = lastFlag == 3;
    code = o->last.firstPiece ? (last ? kOutOnlyPiece : kOutFirstPiece) : (last ? kOutLastPiece : kOutFurtherPiece);
    o->last.firstPiece = 0;
    TTSEG_LOG(o->record, kLogTrace, "Send %d message PCM Length: %d  Marker No: %d", code, int(n), int(m));
    TtsegOutMarker* list = *markers;
    for (uint32_t i = 0; i < m; ++i) {
      if (timedMarker(list[i].type)) list[i].outPos += o->samplesSent;
    }
    o->samplesSent += n;
    if (QxResult r = o->xcoder.table->MapMarkers(o->xcoder.object, list, m); r != 0) return r;
  }
  *pcmCount = n;
  *markerCount = m;
  return callOutput(o, code, pcm, pcmCount, markers, markerCount);
}

QxResult ttseg_SendBeginProcess(Object* o) { return sendBare(o, kOutBeginProcess, "Send TTS_OUT_BEGINPROCESS message"); }

QxResult ttseg_SendEndProcess(Object* o) { return sendBare(o, kOutEndProcess, "Send TTS_OUT_ENDPROCESS message"); }
