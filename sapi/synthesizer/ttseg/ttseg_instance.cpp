// Engine instances: opened on a class and the engine object's resource
// handle, whose record then publishes the instance's current parameter
// container; closed only while idle.
#include "runtime/qx_heap.h"
#include "runtime/qx_lockscope.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_params.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

// Steps 2 to 10 of an open; the failing step's word.
QxResult openInstance(Object* o, Class* c, const TtsegParam* params, uint16_t count, uint32_t* results) {
  // Nothing is undone here when a step fails: ttseg_ObjOpen hands the half-open object to
  // tearDown, which skips whatever is still null from the zeroed allocation. A new step must
  // therefore leave its member either null or valid, and tearDown must learn to release it.
  ResourceRecord* record = o->record;
  o->output.type = 1;
  QxResult r = paramc_ObjOpen(0, o->resource, &o->current);
  if (r == 0) r = paramc_ObjOpen(0, o->resource, &o->pendingParams);
  if (r != 0) return r;
  paramc_ParamSetPersistency(o->current, 2);
  paramc_ParamSetPersistency(o->pendingParams, 2);
  // The defaults have to be in place before the markup type is read back from the same container
  // just below.
  if ((r = writeDefaults(o->current)) != 0) return r;
  Text markup;
  if ((r = readText(o->current, "typeofmarkup", &markup)) != 0) return r;
  copyTruncated(o->markupKey, sizeof o->markupKey, markup.s);

  // Every component opened on this resource handle reads these parameters.
  // The pre-processor reads its text and the voice font hands back its audio
  // through the speak loop's callbacks, each with the instance as user data.
  record->paramContainer = o->current;
  // The dictionary callback is offered only when the caller supplied one; otherwise the
  // pre-processor sees a null pointer.
  o->pp.callbacks = PpCallbacks{0, ttseg_GetInputText, ttseg_UnGetInputText,
                                o->callbacks.dictLookUp ? ttseg_DictLookUp : nullptr};
  o->vf.callbacks = VfCallbacks{ttseg_OutVoice, 0, record->logObject, 0, o->current};
  o->skipFilter = ttseg_SkipFilter;
  o->outTranscribe = ttseg_OutTranscribe;
  o->input = InputSource{o->callbacks.inputText, o->user};

  void* table = nullptr;
  if ((r = brk_InterfaceQuery(brokerOf(o), "xcoder", 1, nullptr, &table)) != 0) {
    TTSEG_LOG(record, kLogError, "brk_InterfaceQuery of xcoder failed, error: %d", int(r));
    return r;
  }
  // Stored before the object is opened, so that tearDown releases the interface even if ObjOpen
  // fails.
  o->xcoder.table = static_cast<const XcoderInterface*>(table);
  if ((r = o->xcoder.table->ObjOpen(SafeHandle{}, o->resource, "inputtypeofchar", "typeofchar",
                                    &o->xcoder.object)) != 0) {
    TTSEG_LOG(record, kLogError, "xcoder_ObjOpen object open error");
    return r;
  }
  if ((r = critsec_ObjOpen(record->lockClass, record->heap, nullptr, &o->lock)) != 0) {
    // Keeps tearDown from closing a lock that was never opened.
    o->lock = nullptr;
    TTSEG_LOG(record, kLogError, "Critical section object open error");
    return r;
  }
  // The section starts in kIdle, the state ttseg_ObjClose asks for before it tears the instance
  // down.
  if ((r = srvspi_SecExOpen(o->resource, kTtsegObjectTag, kIdle, &o->section)) != 0) {
    TTSEG_LOG(record, kLogError, "Service SPI object open error");
    return r;
  }
  unsetModes(&o->applied);
  unsetModes(&o->pending);
  clearCustomG2p(o);

  // With a count of 0 both arrays go unchecked and unused, so they may be null.
  if (count != 0 && (osspi_IsGoodReadPtr(params, count * sizeof *params) != 0 ||
                     osspi_IsGoodWritePtr(results, count * sizeof *results) != 0)) {
    TTSEG_LOG(record, kLogError, "Invalid input argument");
    return qx::result(kBadContentType);
  }
  // Cleared before takeInitialParams gets the array, so no entry keeps a value left over from the
  // caller.
  for (uint16_t i = 0; i < count; ++i) results[i] = 0;
  o->dumpObject = nullptr;
  bool load = false;
  if ((r = takeInitialParams(o, params, count, results, &load)) != 0) return r;
  // Fills the logger and dump function into the voice font's callbacks, so it comes before the
  // components are loaded.
  openDumpComponent(o);
  // A missing audio fetcher costs only a warning; the instance opens without it.
  if (openAudioFetcher(o) != 0) TTSEG_LOG(record, kLogWarning, "Audio Fetcher instance creation error");
  if (load) {
    {
      // Component loading is serialized across the instances of the class, so the class lock is
      // held for the whole of ttseg_OpenParts and given up before the modes are applied.
      qx::LockScope guard(c->lock);
      r = ttseg_OpenParts(o, 0, nullptr, nullptr, kModeDefault);
    }
    // A result of exactly kFailed does not stop the open: the pending modes are still applied and
    // the caller gets a usable handle. Any other nonzero result ends it.
    if (r != 0 && r != qx::result(kFailed)) {
      TTSEG_LOG(record, kLogError, "Components loading error");
      return r;
    }
    applyPendingModes(o);
  }
  return 0;
}

// Tears an instance down, open or half open; `linked` when it is in the
// class's list.
QxResult tearDown(Object* o, bool linked) {
  if (!o) return qx::result(kNullPointer);
  Class* c = nullptr;
  // The class is needed for its lock and its list, so an invalid handle ends the call before
  // anything is released.
  if (checkClass(o->cls, &c) != 0) {
    TTSEG_LOG(o->record, kLogError, "Invalid handle of TTSEG Class");
    return qx::result(kBadHandle);
  }
  ResourceRecord* record = o->record;
  // Runs while the components are still loaded, ahead of the unload below.
  resetSpeakState(o);
  QxResult result = 0;
  {
    qx::LockScope guard(c->lock);
    // A failed unload is only remembered; the rest of the teardown goes on and the object is freed
    // all the same.
    if (QxResult r = ttseg_UnloadParts(o, nullptr, 0); r != 0) {
      TTSEG_LOG(record, kLogError, "Components unloading error");
      result = r;
    }
    if (linked) {
      // Walks the links rather than the nodes, so the head needs no special case. With A, B and C
      // in the list, removing B stops at A's next field and writes C into it; removing A writes B
      // into c->instances.
      InstanceNode** at = &c->instances;
      while (*at && (*at)->instance != o) at = &(*at)->next;
      if (*at) {
        InstanceNode* node = *at;
        *at = node->next;
        // The node came from the class's heap, not from the instance's, and has to go back there.
        heap_Free(c->record->heap, node);
      } else {
        TTSEG_LOG(record, kLogError, "Invalid handle of TTSEG object");
        // Takes the place of an earlier unload failure, so the caller sees the missing list entry.
        result = qx::result(kBadHandle);
      }
    }
  }
  if (o->dump) {
    TTSEG_LOG(record, kLogTrace, "TTSEG Object Close : release vqt log interface");
    brk_InterfaceRelease(brokerOf(o), const_cast<MsgDumpInterface*>(o->dump));
  }
  // Comes after the components are unloaded, since they can look the fetcher up in the registry.
  closeAudioFetcher(o);
  // The object is closed through the table, so the interface is released after it. The separate
  // tests cover an open that got the table but no object.
  if (o->xcoder.object.ptr) o->xcoder.table->ObjClose(o->xcoder.object);
  if (o->xcoder.table) brk_InterfaceRelease(brokerOf(o), const_cast<XcoderInterface*>(o->xcoder.table));
  // Another instance opened on the same resource handle may have published its own container
  // since, and that one must stay. The pointer is cleared before the container it names is closed.
  if (record->paramContainer == o->current) record->paramContainer = nullptr;
  if (o->current) paramc_ObjClose(o->current);
  if (o->pendingParams) paramc_ObjClose(o->pendingParams);
  if (o->lock) critsec_ObjClose(o->lock);
  // A zero magic means the open never got as far as the section.
  if (o->section.magic) srvspi_SecExClose(&o->section);
  heap_Free(record->heap, o->unget.buffer);
  heap_Free(record->heap, o);
  return result;
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

extern "C" {

QxResult ttseg_ObjOpen(SafeHandle cls, ResourceHandle resource, const TtsegCallbacks* callbacks, void* user,
                       const TtsegParam* params, uint16_t count, uint32_t* results, SafeHandle* out) {
  Class* c = nullptr;
  QxResult r = checkClass(cls, &c);
  if (r != 0) return r;
  ResourceRecord* record = nullptr;
  if (osspi_IsGoodWritePtr(out, sizeof *out) != 0 || InitRsrcFunction(resource, &record) != 0)
    return qx::result(kBadArgument);
  // From here on an early return leaves the caller with a null handle, not an old value.
  safeh_GetNullHandle(out);
  if (osspi_IsGoodReadPtr(callbacks, sizeof *callbacks) != 0) return qx::result(kNullPointer);
  TTSEG_LOG(record, kLogTrace, "TTSEG Object Open: Begin");
  auto* o = static_cast<Object*>(heap_Calloc(record->heap, 1, sizeof(Object)));
  if (!o) {
    TTSEG_LOG(record, kLogError, "Memory allocation error");
    return qx::result(kNoMemory);
  }
  // Set before openInstance because tearDown needs the record and the class handle even for an
  // object that failed at its first step.
  o->record = record;
  o->resource = resource;
  o->cls = cls;
  o->user = user;
  o->callbacks = *callbacks;
  *out = SafeHandle{o, kTtsegObjectTag};
  // Allocated before the instance is opened, so that linking it after a successful open cannot
  // fail.
  auto* node = static_cast<InstanceNode*>(heap_Calloc(c->record->heap, 1, sizeof(InstanceNode)));
  r = node ? openInstance(o, c, params, count, results) : qx::result(kNoMemory);
  if (r != 0) {
    // The node was never linked, so it is freed here, and tearDown is told not to search the list.
    heap_Free(c->record->heap, node);
    safeh_GetNullHandle(out);
    tearDown(o, false);
    TTSEG_LOG(record, kLogError, "TTSEG Object Open: Error End");
    // The component's own bits are added to whatever word the failing step returned, so the caller
    // may see a different value from the one logged inside.
    return r | kTtsegBits;
  }
  {
    // Only a fully opened instance is linked, at the tail, so the list keeps the order of opening.
    // From this point ttseg_ClassClose answers kBusy.
    qx::LockScope guard(c->lock);
    *node = InstanceNode{o, kTtsegObjectTag, nullptr};
    InstanceNode** tail = &c->instances;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
  }
  TTSEG_LOG(record, kLogTrace, "TTSEG Object Open: End");
  return 0;
}

QxResult ttseg_ObjClose(SafeHandle instance) {
  Object* o = nullptr;
  QxResult r = checkInstance(instance, &o);
  if (r != 0) return r;
  // Saved because tearDown frees the object and the closing log lines still need the record.
  ResourceRecord* record = o->record;
  TTSEG_LOG(record, kLogTrace, "TTSEG Object Close : Begin");
  // Moves the instance from kIdle to kBusyState. If that fails nothing has been torn down, and the
  // handle can be closed later.
  if ((r = enterState(o, kIdle, kBusyState, nullptr, "TTSEG Object busy")) != 0) {
    TTSEG_LOG(record, kLogTrace, "TTSEG Object Close : State Error (%d)", int(r));
    return r;
  }
  // The object is freed even when this returns an error, except when its class handle is invalid,
  // so a failed result is no reason to close the handle again.
  r = tearDown(o, true);
  TTSEG_LOG(record, kLogTrace, r == 0 ? "TTSEG Object Close : Successful End" : "TTSEG Object Close : Error End");
  return r;
}

}  // extern "C"
