// Loading and unloading the markup parser with its markup state.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

// Ties a markup parser and its state to an instance. Loading obtains the parser's interface from
// the broker, opens a message and the parser, then a transcoder for its UTF-16 text; each failure
// undoes the steps already taken. Unloading ends the run, closes the parser, releases the
// interface and frees the state, in that order. A reset between runs keeps the parser loaded.
void freeVoices(Markup* m) {
  while (VoiceChange* v = m->voices) {
    m->voices = v->next;
    heap_Free(m->heap, v);
  }
}

// Works on a partly built state because the structure starts zeroed. It neither closes the parser
// nor releases its interface, so callers do both first, while m->table is still readable.
void freeState(Object* o, Markup* m) {
  if (m->xcoderObject.ptr) m->xcoder->ObjClose(m->xcoderObject);
  if (m->message) msg_ObjClose(m->message);
  freeVoices(m);
  heap_Free(m->heap, m->text);
  heap_Free(m->heap, m);
  if (o->markup == m) o->markup = nullptr;
}

}  // namespace

QxResult loadMarkup(Object* o) {
  if (!o->markupKey[0] || equalNoCase(o->markupKey, "Standard") || o->markup) return 0;
  HeapHandle heap = o->record->heap;
  auto* m = static_cast<Markup*>(heap_Calloc(heap, 1, sizeof(Markup)));
  if (!m) return qx::result(kNoMemory);
  m->heap = heap;
  m->xcoder = o->xcoder.table;
  copyTruncated(m->key, sizeof m->key, o->markupKey);
  m->callbacks.Read = ttseg_MprsRead;
  void* table = nullptr;
  QxResult r = brk_InterfaceQuery(brokerOf(o), o->markupKey, kMprsVersion, &m->cls, &table);
  if (r != 0) {
    freeState(o, m);
    return r;
  }
  m->table = static_cast<const MprsInterface*>(table);
  if ((r = msg_ObjOpen(0, heap, &m->message)) != 0 || (r = msg_AllocBlock(m->message, kMarkupTextTag, kMarkupTextUnits)) != 0) {
    brk_InterfaceRelease(brokerOf(o), table);
    freeState(o, m);
    return r;
  }
  r = m->table->ObjOpen(m->cls, o->resource, &m->callbacks, o, 0, 0, 0, &m->instance);
  // Only a result with the top bit set is a failure here; other non-zero results keep the parser.
  if (r & 0x80000000u) {
    TTSEG_LOG(o->record, kLogTrace, "TTSEG Load MParser: error handling: release current mparser interface %s", m->key);
    brk_InterfaceRelease(brokerOf(o), table);
    freeState(o, m);
    return r;
  }
  // Attached before the transcoder is opened; freeState detaches it again if that fails.
  o->markup = m;
  if (!m->xcoder || (r = m->xcoder->ObjOpen(SafeHandle{}, o->resource, nullptr, "typeofchar", &m->xcoderObject)) != 0 ||
      m->xcoder->SetInputType(m->xcoderObject, "UTF16_PlatformEndian") != 0) {
    // The parser cannot be served without its transcoder.
    if (!r) r = qx::result(kCharsetFailure);
    m->table->ObjClose(m->instance);
    brk_InterfaceRelease(brokerOf(o), table);
    freeState(o, m);
    return r;
  }
  return 0;
}

QxResult unloadMarkup(Object* o) {
  Markup* m = o->markup;
  if (!m) return 0;
  if (m->table->EndOfRun) m->table->EndOfRun(m->instance, 1);
  freeVoices(m);
  heap_Free(m->heap, m->text);
  // Cleared because freeState passes this pointer to heap_Free again, and because a failed close
  // below returns with the state still attached.
  m->text = nullptr;
  m->textLength = m->readPosition = 0;
  QxResult r = m->table->ObjClose(m->instance);
  if (r & 0x80000000u) return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Object Close : release mprs interface %s", m->key);
  brk_InterfaceRelease(brokerOf(o), const_cast<MprsInterface*>(m->table));
  freeState(o, m);
  return 0;
}

// Leaves the voice list and the handled marker as they are; only the text and the pending change
// are dropped.
void resetMarkupRun(Object* o) {
  Markup* m = o->markup;
  if (!m) return;
  if (m->table->EndOfRun) m->table->EndOfRun(m->instance, 1);
  heap_Free(m->heap, m->text);
  m->text = nullptr;
  m->textLength = m->readPosition = 0;
  m->changePending = 0;
}

}  // namespace ttseg
