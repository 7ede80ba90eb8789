// GrmObject: switching the grammar's rules in a recognition context, with
// the recognizer told of each change that took place.
#include "recognizer/api/grammar/grm_object_parts.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"

using grmobject::self;

namespace {

// The store operation in the context's grammar context; when it succeeds,
// the notice through RecNotify with this grammar's and the context's
// interfaces first. The notice's failure, else the operation's word.
template <class Op, class Notify>
QxResult switchRules(void* object, const void* ctxGrm, const void* recNotify, Op op, Notify notify) {
  // The handle is read once and used for the store operation only; the recognizer gets the address
  // of the object's Grm interface instead.
  GrmHandle* g = self(object)->grammar;
  // The grammar context is fetched and released inside this call, so it has already been given
  // back when the recognizer is told.
  const QxResult r = grmobject::inGrammarContext(ctxGrm, [&](GrmCtxHandle* context) { return op(context, g); });
  // Only a failing word stops the notice. A nonzero word that grm::failed does not count as a
  // failure still means the rules were switched, so the notice goes out. A null recNotify switches
  // the rules silently.
  if (grm::failed(r) || !recNotify) return r;
  const QxResult n = notify(ooc::interfaceTable<RecNotifyIface>(recNotify),
                            ooc::interfaceObject<RecNotifyIface>(recNotify), &self(object)->grmIface);
  // A failed notice does not undo the switch: the caller gets a failure although the store
  // operation succeeded. A notice that did not fail leaves the store's own word in place, even
  // when that word is a nonzero success.
  return grm::failed(n) ? n : r;
}

}  // namespace

extern "C" {

// The store function can be passed as it stands, because it takes just the context and the
// grammar, as switchRules calls it.
QxResult GrmObject_ActivateAllRules(void* object, const void* ctxGrm, const void* recNotify) {
  return switchRules(object, ctxGrm, recNotify, GrmCtxActivateAllRules,
                     [&](const RecNotifyIface* t, void* rec, const void* grm) {
                       return t->OnGrmActivateAllRules(rec, grm, ctxGrm);
                     });
}

QxResult GrmObject_DeactivateAllRules(void* object, const void* ctxGrm, const void* recNotify) {
  return switchRules(object, ctxGrm, recNotify, GrmCtxDeactivateAllRules,
                     [&](const RecNotifyIface* t, void* rec, const void* grm) {
                       return t->OnGrmDeactivateAllRules(rec, grm, ctxGrm);
                     });
}

// The names and count are captured by reference and used twice, first by the store and then by the
// notice, so the array has to stay valid and unchanged until this returns.
QxResult GrmObject_ActivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                                 const void* recNotify) {
  return switchRules(
      object, ctxGrm, recNotify,
      [&](GrmCtxHandle* context, GrmHandle* g) { return GrmCtxActivateRules(context, g, names, count); },
      [&](const RecNotifyIface* t, void* rec, const void* grm) {
        return t->OnGrmActivateRules(rec, grm, ctxGrm, names, count);
      });
}

QxResult GrmObject_DeactivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                                   const void* recNotify) {
  return switchRules(
      object, ctxGrm, recNotify,
      [&](GrmCtxHandle* context, GrmHandle* g) { return GrmCtxDeactivateRules(context, g, names, count); },
      [&](const RecNotifyIface* t, void* rec, const void* grm) {
        return t->OnGrmDeactivateRules(rec, grm, ctxGrm, names, count);
      });
}

// A query changes nothing, so it skips switchRules and has no recNotify to tell. The store takes
// the mask after the ids, the other way round from this method.
QxResult GrmObject_GetRuleIds(void* object, const void* ctxGrm, uint32_t stateMask, const char16_t*** ids,
                              uint32_t* count) {
  GrmHandle* g = self(object)->grammar;
  return grmobject::inGrammarContext(
      ctxGrm, [&](GrmCtxHandle* context) { return GrmCtxGetRuleIds(context, g, ids, stateMask, count); });
}

// The id list goes back through the grammar it came from, not through the object's heap as the
// blocks of intoSharedBlock do.
QxResult GrmObject_FreeRuleIds(void* object, const char16_t** ids) {
  return GrmFreeMemory(self(object)->grammar, const_cast<char16_t**>(ids));
}

}  // extern "C"
