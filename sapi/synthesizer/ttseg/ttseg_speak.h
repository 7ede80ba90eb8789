#pragma once
// The speak loop: a speak, a speak from position and a transcription each
// pull the text sentence by sentence through the pre-processor, which reads
// it through the glue's input callbacks and cuts one sentence into the
// sentence message; the grapheme-to-phoneme component transcribes it and the
// voice font synthesises it, handing audio and markers back through
// ttseg_OutVoice to the adapter's output callback. This header holds what
// the three runs share and the callbacks the components call.
#include <cstdint>

#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Codes handed to the adapter's output callbacks.
enum : uint16_t {
  kOutBufferRequest = 1,
  kOutDone = 2,
  kOutFirstPiece = 32,
  kOutFurtherPiece = 64,
  kOutLastPiece = 128,
  kOutOnlyPiece = 160,
  kOutBeginProcess = 1024,
  kOutEndProcess = 2048,
};

// The informational word of the end of the input.
inline constexpr QxResult kNoMoreInput = 0x03002003;

// Blocks of the sentence message the glue reads or changes.
enum : uint32_t {
  kSentenceTextTag = 6,
  kSynthesisTextTag = 8,  // the grapheme-to-phoneme component's, renamed to 6 after synthesis
  kMarkerCountTag = 12,
  kPhonemeTag = 14,
  kMarkerTag = 18,
  kStringPoolTag = 39,
};

// Marker types and the words of their value field (u16 subtype, then u16
// value).
enum : uint32_t { kMarker512 = 512, kMarkerVoiceSwitch = 0x8002 };
inline constexpr uint16_t kSubtypeDocumentSwitch = 2;
inline constexpr uint16_t kSubtypeSkip = 32;
inline uint16_t subtypeOf(const TtsegOutMarker& m) { return uint16_t(m.value & 0xFFFF); }
inline uint32_t skipValue(bool opens) { return kSubtypeSkip | (opens ? 0x10000u : 0u); }
// Types whose output position the glue turns into a sample offset.
inline bool timedMarker(uint32_t type) { return type == 1 || type == 2 || type == 4 || type == 8 || type == 512; }

// A block of the message, or null; *count its elements, clamped to what the
// block holds (a used count a component set beyond the block's storage is
// not read past its end).
MessageBlock* blockOf(MessageObject* m, uint32_t tag, uint32_t elementSize, uint32_t* count);
inline TtsegOutMarker* markersOf(MessageObject* m, uint32_t* count) {
  MessageBlock* b = blockOf(m, kMarkerTag, sizeof(TtsegOutMarker), count);
  return b ? static_cast<TtsegOutMarker*>(b->data) : nullptr;
}

// The section's state, read under its lock (ttseg_Break may move it from
// another thread).
uint32_t runState(Object* o);

// How the three runs differ inside the sentence loop.
struct LoopStyle {
  bool dump;                 // the message-dump lines (speak only)
  bool stopOnlyAfterSkip;    // state 4 ends the loop only once the skip is over
  const char* interrupted;   // "Speaking is interrupted", ...
  const char* g2pFailure;    // "TranscribeTts error (%d)", ...
};

// The sentence loop, ending with 0 when the text is spoken or the run was
// interrupted (*interrupted tells which), else with the failure that ended
// it.
QxResult sentenceLoop(Object* o, const LoopStyle& style, bool* interrupted);

// The next sentence, with the markup parser's pending language and
// document-type changes turned into a component reload.
QxResult nextSentenceAfterChanges(Object* o);

// The start of a run's per-speak state: text offset, last output buffers,
// counters, the input source and the end not yet sent.
void clearRunState(Object* o);
// The end of a run: components reset and TTS_OUT_DONE (the transcription's
// end for a transcription) when it was interrupted or failed, once per run; the audio fetcher reset, the
// "INET_PROPERTIES" registration gone, the markup state's document type
// back, the message closed, the un-get text freed, a fetched URI closed and
// the adapter's input callback back.
void endRun(Object* o, QxResult result, bool transcription = false);
// Back to the instance defaults; the result of that restoration.
QxResult restoreDefaults(Object* o);

// The checks a run starts with: the handle, the loaded components (else
// the line is logged and 0x81202002 answered) and the move from idle to
// speaking (*old the state found).
QxResult beginRun(SafeHandle instance, const char* beginLine, const char* noLanguageLine, Object** o,
                  uint32_t* old);

// The start of a run: persistency of both containers, the sentence message,
// and the markup state told the voice in force. Failures are logged.
QxResult openRun(Object* o);

// The markup state at the start of a run: the document type, language code
// and voice in force.
void startMarkupRun(Object* o);
// The markup step of ttseg_GetInputText.
QxResult markupInput(Object* o, uint32_t* length, char* buffer);
// The change the markup parser reported, applied to the pending
// parameters; true when it needs the speak loop to reload components.
bool applyMarkupChange(Object* o);
// Markup state document type back as the instance's at the end of a run.
void restoreMarkupDocumentType(Object* o);

// The adapter's end of a run and of a transcription: code 2 with the
// buffers it last handed out and two zero counts, once per run.
template <typename Buffer, typename Callback>
QxResult sendEnd(Object* o, Callback callback, Buffer* kept) {
  o->doneSent = 1;
  o->last.pcmLength = o->last.markerCount = 0;
  if (!callback) return 0;
  uint32_t length = 0, count = 0;
  Buffer* buffer = kept;
  TtsegOutMarker* markers = o->last.markers;
  return callback(o->user, kOutDone, &buffer, &length, &markers, &count);
}
QxResult sendDone(Object* o);
QxResult sendTranscriptionDone(Object* o);

// Appends a served piece to the text kept for speak from position.
void keepText(Object* o, const char* text, uint32_t length);
// Logs a served or given-back piece ("<label> (<length>) : <text>") without
// reading past it or changing it; a full buffer shows its last characters
// as dots.
void logText(Object* o, const char* label, const char* text, uint32_t length, bool full);

// Speaking from a URI: the stream's "INET_PROPERTIES" registration, the
// fetch (after which the URI stream reader is the input source; *endNow
// when the speak is to end with 0), and the clean-up.
QxResult registerInetProperties(Object* o, SafeHandle stream);
void unregisterInetProperties(Object* o);
QxResult openUri(Object* o, const char* uri, SafeHandle stream, const char** contentType, bool* endNow);
void closeUri(Object* o);

// The reader the transcoder reads the input source through.
QxResult readInputSource(void* user, uint32_t* size, void* buffer, uint32_t capacity);

}  // namespace ttseg

// The sentence step and the callbacks of the pre-processor and voice font.
QxResult ttseg_NextSentence(ttseg::Object* o);
QxResult ttseg_GetInputText(void* user, uint32_t* length, void* buffer);
QxResult ttseg_UnGetInputText(void* user, uint32_t count, const void* text);
QxResult ttseg_DictLookUp(void* user, const char* word, uint16_t* size, char* text);
QxResult ttseg_OutVoice(void* user, uint32_t lastFlag, int16_t** pcm, uint32_t* pcmCount, TtsegOutMarker** markers,
                        uint32_t* markerCount);
// The two senders no operation calls.
QxResult ttseg_SendBeginProcess(ttseg::Object* o);
QxResult ttseg_SendEndProcess(ttseg::Object* o);

// Speak from position: the skip filter (installed as the instance's filter
// callback), the skip markers of one sentence, and the text-length sum
// added to marker text positions (which no operation calls).
QxResult ttseg_SkipFilter(ttseg::Object* o, uint32_t lastBatch, TtsegOutMarker** markers, uint32_t* count,
                          uint32_t* resume, uint32_t* done);
void ttseg_ApplySkipMarkers(ttseg::Object* o);
void ttseg_AddTextLengthSum(ttseg::Object* o, TtsegOutMarker* markers, uint32_t count);

// The transcription output (installed as the instance's callback).
QxResult ttseg_OutTranscribe(ttseg::Object* o, uint32_t flags, char** text, uint32_t* length,
                             TtsegOutMarker** markers, uint32_t* count);
