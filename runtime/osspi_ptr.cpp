// Pointer checks over the platform's probes.
#include "runtime/qx_osspi_ptr.h"

#include "platform/plat_probe.h"

extern "C" {

// Turns the platform's pointer probes into result codes, with null answered before a probe runs.
QxResult osspi_IsGoodReadPtr(const void* p, size_t size) {
  if (!p) return qx::result(0x80604006);
  return plat::isBadReadPtr(p, size) ? qx::result(0x80604004) : 0;
}

QxResult osspi_IsGoodWritePtr(void* p, size_t size) {
  if (!p) return qx::result(0x80604006);
  return plat::isBadWritePtr(p, size) ? qx::result(0x80604005) : 0;
}

// Tests for a writable buffer of `length` characters plus a terminator; it doesn't look for the
// terminator. Null and unwritable share one code.
QxResult osspi_IsGoodStringPtr(void* p, size_t length) {
  if (!p || plat::isBadWritePtr(p, length + 1)) return qx::result(0x80604006);
  return 0;
}

QxResult osspi_IsGoodCodePtr(const void* p) {
  if (!p) return qx::result(0x80604006);
  return plat::isBadCodePtr(p) ? qx::result(0x80604004) : 0;
}

}  // extern "C"
