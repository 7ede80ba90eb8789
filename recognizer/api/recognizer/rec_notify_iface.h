#pragma once
// RecNotify (interface 2): how grammars and grammar contexts tell the
// recognizer that rule activation changed. Each method takes the
// recognizer object (the interface pointer less the offset word), the
// notifying interface and the arguments of the change, and answers a result
// word; the recognizer re-reads the active rules before the engine next
// needs them.
#include <cstdint>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

#if QX_EDITION_CE5
#include "recognizer/ce5/api/rec_ifaces.h"
#else
extern "C" {

typedef struct RecNotifyIface {
  // A context (its CtxGrm interface) switched all its rules on or off.
  QxResult (*OnCtxActivateAllRules)(void* recognizer, const void* ctxGrm);
  QxResult (*OnCtxDeactivateAllRules)(void* recognizer, const void* ctxGrm);
  // A grammar (its Grm interface) switched all its rules on or off in a
  // context (its CtxGrm interface).
  QxResult (*OnGrmActivateAllRules)(void* recognizer, const void* grm, const void* ctxGrm);
  QxResult (*OnGrmDeactivateAllRules)(void* recognizer, const void* grm, const void* ctxGrm);
  // A grammar switched the named rules on or off in a context.
  QxResult (*OnGrmActivateRules)(void* recognizer, const void* grm, const void* ctxGrm, const char16_t* const* names,
                                 uint32_t count);
  QxResult (*OnGrmDeactivateRules)(void* recognizer, const void* grm, const void* ctxGrm,
                                   const char16_t* const* names, uint32_t count);
  // A context applied {state, name} pairs.
  QxResult (*OnCtxSetRuleStates)(void* recognizer, const void* ctxGrm, const GrmRuleStatePair* pairs,
                                 uint32_t count);
  uintptr_t offset;
} RecNotifyIface;

}  // extern "C"
#endif  // QX_EDITION_CE5
