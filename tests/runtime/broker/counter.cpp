/*
 * Keeps the one zero-initialised set of counts its callers share.
 */
#include "tests/runtime/broker/counter.h"

extern "C" BrokerTestCounts* brokertest_Counts(void) {
  static BrokerTestCounts counts{};
  return &counts;
}
