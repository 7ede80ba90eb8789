// The message family's class and error-string queries, which have nothing
// to do, and its size-of-tag query, which is not supported.
#include "runtime/msg_internal.h"

extern "C" {

QxResult msg_ClassOpen(void*) { return 0; }

QxResult msg_ClassClose(void*) { return 0; }

QxResult msg_ErrorGetString(QxResult, const char**) { return 0; }

QxResult msg_ErrorGetModuleName(const char**) { return 0; }

QxResult msg_GetSizeOfTag(uint32_t, uint32_t*) { return qx::result(qx::msg::kNotSupported); }

}  // extern "C"
