// A component library whose entry always fails.
#include <cstdint>

#include "tests/runtime/broker/counter.h"

extern "C" {

int DllMain(void*, uint32_t reason, void*) {
  if (reason == 1) ++brokertest_Counts()->loads;
  if (reason == 0) ++brokertest_Counts()->unloads;
  return 1;
}

uint32_t failing_GetInterface(uint32_t, void**) {
  ++brokertest_Counts()->entryCalls;
  return brokertest::kEntryRefused;
}

}  // extern "C"
