// What a speak, a speak from position and a transcription share: the start
// of a run, the sentence loop, the end of a run and the restoration of the
// instance defaults.
#include "runtime/qx_heap.h"
#include "runtime/qx_lockscope.h"
#include "sapi/synthesizer/common/msg_helpers.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

void dumpPreprocessor(Object* o) {
  if (!o->dumpObject || !o->dump) return;
  o->dump->TextLine(o->dumpObject,
                    "------------------START LOGGING OF STANDARD PREPROCESSOR MODULE----------------\n");
  o->dump->DumpMessage(o->dumpObject, o->sentence);
  o->dump->TextLine(o->dumpObject, "------------------END LOGGING OF STANDARD PREPROCESSOR MODULE----------------\n");
}

void dumpG2p(Object* o) {
  if (!o->dumpObject || !o->dump) return;
  static const uint16_t kTags[] = {8, 7, 9, 10, 16};
  o->dump->TextLine(o->dumpObject, "------------------START LOGGING OF GRAPHEME 2 PHONEME MODULE----------------\n");
  o->dump->DumpBlocks(o->dumpObject, o->sentence, kTags, 5);
  o->dump->TextLine(o->dumpObject, "------------------END LOGGING OF GRAPHEME 2 PHONEME MODULE----------------\n");
}

// The state checks of the loop: 4 ends it (with a speak from position only
// once the skip is over).
bool stopping(Object* o, const LoopStyle& style) {
  if (runState(o) != kInterrupted) return false;
  if (style.stopOnlyAfterSkip && o->skip.active) return false;
  TTSEG_LOG(o->record, kLogTrace, "%s", style.interrupted);
  return true;
}

}  // namespace

QxResult beginRun(SafeHandle instance, const char* beginLine, const char* noLanguageLine, Object** out,
                  uint32_t* old) {
  Object* o = nullptr;
  QxResult r = checkInstance(instance, &o);
  if (r != 0) return r;
  TTSEG_LOG(o->record, kLogTrace, "%s", beginLine);
  // Without the three components there is nothing to run the text through.
  if (!o->pp.table || !o->g2p.table || !o->vf.table) {
    TTSEG_LOG(o->record, kLogError, "%s", noLanguageLine);
    return qx::result(kNoLanguage);
  }
  if ((r = enterState(o, kIdle, kSpeaking, old)) != 0) return r;
  *out = o;
  return 0;
}

QxResult openRun(Object* o) {
  paramc_ParamSetPersistency(o->current, 1);
  paramc_ParamSetPersistency(o->pendingParams, 1);
  QxResult r = msg_ObjOpen(0, o->record->heap, &o->sentence);
  if (r != 0) {
    o->sentence = nullptr;
    TTSEG_LOG(o->record, kLogError, "Message object open error");
    return r;
  }
  startMarkupRun(o);
  return 0;
}

QxResult sentenceLoop(Object* o, const LoopStyle& style, bool* interrupted) {
  HeapHandle heap = o->record->heap;
  *interrupted = true;
  for (;;) {
    if (stopping(o, style)) return 0;
    if (style.dump) dumpPreprocessor(o);
    ttseg_ApplySkipMarkers(o);
    int open = 0;
    if (tts::msg_CheckOpenMarker(o->sentence, heap, &open) && open) tts::msg_ResetContent(o->sentence, heap);

    QxResult r = o->g2p.table->TranscribeTts(o->g2p.instance, o->sentence);
    if (failed(r)) {
      TTSEG_LOG(o->record, kLogError, style.g2pFailure, int(qx::resultNumber(r)));
      return r;
    }
    if (stopping(o, style)) return 0;
    if (style.dump) dumpG2p(o);

    r = o->vf.table->Synthesize(o->vf.instance, o->sentence);
    if (failed(r)) {
      if (qx::resultNumber(r) == kVfEmptySentence) {
        TTSEG_LOG(o->record, kLogTrace, "Empty Message is found");
      } else {
        TTSEG_LOG(o->record, kLogError, "Synthesis error (%d)", int(qx::resultNumber(r)));
        return r;
      }
    }
    if (stopping(o, style)) return 0;
    msg_SetTag(o->sentence, kSynthesisTextTag, kSentenceTextTag);

    r = nextSentenceAfterChanges(o);
    if (r != 0 && o->unget.active) r = nextSentenceAfterChanges(o);
    // The end of the text ends the loop; a failure of the sentence step
    // ends the run with that failure instead of passing for the end.
    if (r != 0) {
      *interrupted = false;
      return failed(r) ? r : 0;
    }
  }
}

void endRun(Object* o, QxResult result, bool transcription) {
  paramc_ParamSetPersistency(o->current, 2);
  paramc_ParamSetPersistency(o->pendingParams, 2);
  if (runState(o) == kInterrupted || failed(result)) {
    if (o->pp.table && o->pp.table->Reset) o->pp.table->Reset(o->pp.instance, o->resetValue);
    if (o->vf.table && o->vf.table->Reset) o->vf.table->Reset(o->vf.instance, o->resetValue);
    // Once per run: a break that came after the loop had already ended does
    // not give the adapter a second end.
    if (!o->doneSent) transcription ? sendTranscriptionDone(o) : sendDone(o);
  }
  ttseg_ResetAudioFetcher(o);
  unregisterInetProperties(o);
  restoreMarkupDocumentType(o);
  if (o->sentence) msg_ObjClose(o->sentence);
  o->sentence = nullptr;
  heap_Free(o->record->heap, o->unget.buffer);
  o->unget = UnGetState{};
  closeUri(o);
  o->input = InputSource{o->callbacks.inputText, o->user};
}

QxResult restoreDefaults(Object* o) {
  unsetModes(&o->pending);
  clearCustomG2p(o);
  QxResult r = paramc_ParamRemoveAll(o->pendingParams);
  if (r == 0) {
    // The copy locks its source first; every change request takes the
    // pending container's lock before the current one's, and so does this.
    qx::LockScope order(o->pendingParams->lock);
    r = paramc_ParamSilentCopy(o->pendingParams, o->current);
  }
  if (r == 0) r = paramc_ParamResetAllToDefault(o->pendingParams);
  if (r == 0) r = ttseg_OpenParts(o, 0, nullptr, nullptr, kModeDefault);
  if (r != 0) {
    if (r != qx::result(kFailed)) {
      TTSEG_LOG(o->record, kLogError, "Unable to restore params to instance defaults");
      TTSEG_LOG(o->record, kLogError, "restored params, but listeners disagree.");
    }
    return r;
  }
  r = paramc_ForceNotifyListeners(o->current);
  if (r != 0 && r != qx::result(kFailed))
    TTSEG_LOG(o->record, kLogError, "restored params, but listeners disagree.");
  return r;
}

}  // namespace ttseg
