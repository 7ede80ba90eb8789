// The per-speak state of an instance, cleared at the start of every speak
// and when the instance closes.
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

void resetSpeakState(Object* o) {
  heap_Free(o->record->heap, o->skip.keptText);
  o->skip.keptText = nullptr;
  o->skip.keptLength = o->skip.keptRead = 0;
  resetMarkupRun(o);
  o->skip.targetSentence = o->skip.target512 = 0;
  o->unget.active = 0;
  o->skip.active = 0;
  o->samplesSent = 0;
  o->textLengthSum = o->previousTextLengthSum = 0;
  o->skip.lastSentences = 0;
  if (o->g2p.instance && o->g2p.table->Command) ttseg_CustomG2pCommand(o, 100, nullptr);
  if (o->xcoder.object.ptr) o->xcoder.table->Reset(o->xcoder.object);
}

}  // namespace ttseg
