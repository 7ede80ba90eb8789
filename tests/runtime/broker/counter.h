#pragma once
// Loads and unloads of the broker's test components, counted outside them
// so that the counts survive a component being unloaded.
#include <cstdint>

struct SafeHandle;

extern "C" {

struct BrokerTestCounts {
  int loads;
  int unloads;
  int entryCalls;
  int creates;
};

BrokerTestCounts* brokertest_Counts(void);

// Function table the components hand out: word 0 the version it was asked
// for, word 1 the component's name, word 2 the instance-creation function
// (or null).
struct BrokerTestTable {
  uintptr_t version;
  const char* component;
  uint32_t (*create)(void* brokerObject, void* heap, SafeHandle* out);
};

}  // extern "C"

namespace brokertest {
inline constexpr uint32_t kInstanceTag = 4242;
inline constexpr uint32_t kCreateRefused = 0x8AB00012;
inline constexpr uint32_t kEntryRefused = 0x8AB00007;
}  // namespace brokertest
