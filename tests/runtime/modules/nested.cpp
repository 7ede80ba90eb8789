// A library whose entry loads another library on attach and frees it on
// detach, as the servers' entries will.
#include <cstdint>

#include "platform/plat_dynlib.h"

namespace {
plat::Module* inner = nullptr;
}

extern "C" {

int DllMain(void*, uint32_t reason, void*) {
  if (reason == 1) {
    inner = plat::loadLibrary(u"\\qolm_testmod.dll");
  } else if (inner) {
    plat::freeLibrary(inner);
    inner = nullptr;
  }
  return 1;
}

int nested_InnerLoaded(void) { return inner != nullptr; }

}  // extern "C"
