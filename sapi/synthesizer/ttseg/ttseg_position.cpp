// Speak from position: the text the last speak read is replayed through
// the pre-processor, and skip markers keep every sentence before the target
// (a sentence, a bookmark or a type-512 marker) from being heard.
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

constexpr LoopStyle kPositionStyle{false, true, "Speaking from position is interrupted",
                                   "TranscribeTts function failure (%d)"};

uint32_t saturatingAdd(uint32_t a, uint32_t b) { return b > 0xFFFFFFFFu - a ? 0xFFFFFFFFu : a + b; }

// The targets of the jump; false when a backward jump by sentences goes
// past the first sentence.
bool setTargets(SpeakFromPositionState& s) {
  switch (s.unit) {
    case kTtsegBySentence:
      if (s.direction == kTtsegBackward) {
        if (s.count >= s.lastSentences) return false;
        s.targetSentence = s.lastSentences - s.count;
      } else {
        s.targetSentence = s.direction == kTtsegForward ? saturatingAdd(s.lastSentences, s.count) : s.count;
      }
      return true;
    case kTtsegBy512:
      // Backward past the first marker resumes at the start.
      if (s.direction == kTtsegBackward) {
        s.target512 = s.count < s.lastMarkers512 ? s.lastMarkers512 - s.count : 0;
      } else {
        s.target512 = s.direction == kTtsegForward ? saturatingAdd(s.lastMarkers512, s.count) : s.count;
      }
      return true;
    default:
      s.targetSentence = s.direction == kTtsegForward ? s.lastSentences : 1;
      return true;
  }
}

QxResult speakFromPosition(Object* o) {
  QxResult r = openRun(o);
  if (r != 0) return r;
  if (nextSentenceAfterChanges(o) != 0) {
    sendDone(o);
    return 0;
  }
  bool interrupted = false;
  if ((r = sentenceLoop(o, kPositionStyle, &interrupted)) != 0 || interrupted) return r;
  sendDone(o);
  return 0;
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

extern "C" QxResult ttseg_SpeakFromPosition(SafeHandle instance, uint32_t direction, uint32_t unit, uint32_t count) {
  Object* o = nullptr;
  uint32_t old = kIdle;
  QxResult r = beginRun(instance, "TTSEG Speak From Position : Begin", "No language is initialized", &o, &old);
  if (r != 0) return r;
  if (o->g2p.instance && o->g2p.table->Command) ttseg_CustomG2pCommand(o, 100, nullptr);

  SpeakFromPositionState& s = o->skip;
  o->textOffset = 0;
  s.direction = direction;
  s.unit = unit;
  s.count = count;
  s.active = 1;
  s.targetSentence = s.target512 = 0;
  s.lastSentences = s.sentences;
  s.lastMarkers512 = s.markers512;
  s.keptRead = 0;
  if (!setTargets(s)) {
    s.active = 0;
    restoreState(o, old);
    TTSEG_LOG(o->record, kLogError, "Out of range (%d) to jump", int(count));
    return qx::result(kOutOfRange);
  }

  heap_Free(o->record->heap, o->unget.buffer);
  o->unget = UnGetState{};
  o->last = LastOutput{};
  s.sentences = s.markers512 = 0;
  o->samplesSent = 0;
  o->inputServed = 0;
  o->doneSent = 0;
  o->input = InputSource{o->callbacks.inputText, o->user};
  r = speakFromPosition(o);
  endRun(o, r);
  // The adapter reads a failure as a target it cannot reach and tries a
  // nearer one; what failed inside the loop is in the log.
  r = restoreDefaults(o);
  s.active = 0;
  restoreState(o, old);
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Speak From Position : End");
  return r;
}
