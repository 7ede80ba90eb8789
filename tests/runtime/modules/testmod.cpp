// A library of the project's own for the dynamic-library tests: one symbol
// to resolve, and an entry that counts attaches.
#include <cstdint>

namespace {
int attaches = 0;
}

extern "C" {

int DllMain(void*, uint32_t reason, void*) {
  if (reason == 1) ++attaches;
  return 1;
}

int testmod_Answer(void) { return 42; }
int testmod_Attaches(void) { return attaches; }

}  // extern "C"
