#pragma once
// Programming errors that the stand-ins catch instead of letting them corrupt
// memory: a reference released once too often, a server lock released that
// was not taken, task memory freed that is not task memory. Each is written
// to the debug output ("COM: " and what happened). In the checked builds (the
// sanitizer and fuzzing builds define QOLM_COM_CHECKS) it then aborts the
// process, so that the error cannot pass unseen; elsewhere the call that
// found it does nothing more.
namespace com {

void programmingError(const char16_t* what);
// Whether programmingError aborts (the checked builds).
bool checkedBuild();

}  // namespace com
