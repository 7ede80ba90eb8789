#include "platform/com/com_checks.h"

#include <cstdio>
#include <cstdlib>

#include "platform/plat_debug.h"

namespace com {

bool checkedBuild() {
#ifdef QOLM_COM_CHECKS
  return true;
#else
  return false;
#endif
}

void programmingError(const char16_t* what) {
  plat::debugPrintf(u"COM: %s\n", what);
  if (checkedBuild()) {
    // The debug output is quiet by default: say it where a test run shows it.
    std::fprintf(stderr, "COM: %s\n", plat::utf16ToUtf8(what).c_str());
    std::abort();
  }
}

}  // namespace com
