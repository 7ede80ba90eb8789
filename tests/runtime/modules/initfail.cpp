// A library whose entry refuses to be attached.
#include <cstdint>

extern "C" int DllMain(void*, uint32_t, void*) { return 0; }
