/*
 * Receives the library's grammar and context error messages; a null message prints as empty text,
 * and the second argument is ignored.
 */
#include "sapi/recognizer/wrappers/engine_messages.h"

#include "platform/plat_debug.h"

QxResult GrammarCompileErrorCallback(const char16_t* message, void*) {
  if (!qx::kCe5) plat::debugPrintf(u"KestErr: Grammar Compilation Error: %s\n", message ? message : u"");
  return 0;
}

QxResult ContextErrorCallback(const char16_t* message, void*) {
  if (!qx::kCe5) plat::debugPrintf(u"KestErr: Context Error: %s\n", message ? message : u"");
  return 0;
}
