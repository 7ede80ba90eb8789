#pragma once
// Fault injection for tests: every stand-in consults these settings, so a test
// can make the platform fail in the ways the package must survive.
#include <cstdint>

namespace plat {

struct MemoryStatus {
  uint32_t memoryLoad;  // percent in use
  uint64_t totalPhys, availPhys;
  uint64_t totalPageFile, availPageFile;
  uint64_t totalVirtual, availVirtual;
};

struct SystemTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

namespace faults {

// Page size reported by the system information; negative restores the real one.
void setPageSize(long bytes);
// The next private heap creation fails while this is set.
void setHeapCreateFails(bool fails);
// Allocation number `nth` from now (1 = the next one) fails, and `count - 1`
// more after it; count < 0 makes every allocation from the n-th on fail.
void failAllocation(int nth, int count = 1);
// Heap destruction is refused while this is set.
void setHeapDestroyRefused(bool refused);
// Fixed memory-status figures; nullptr restores the real ones.
void setMemoryStatus(const MemoryStatus* status);
// A fixed tick count and system time; nullptr restores the clock.
void setClock(const uint32_t* tickCount, const SystemTime* time);
// Mapping a view of a file fails while this is set.
void setMapViewFails(bool fails);
// The next library load fails with this last-error number (0 = off).
void failNextLibraryLoad(uint32_t lastError);
// Back to a platform without faults.
void reset();

// Consulted by the stand-ins themselves.
bool allocationShouldFail();
bool heapCreateShouldFail();
bool heapDestroyRefused();
const MemoryStatus* fixedMemoryStatus();
long fixedPageSize();  // negative when not fixed
const uint32_t* fixedTickCount();
const SystemTime* fixedSystemTime();
bool mapViewShouldFail();
// The armed library-load failure, disarmed by the asking; 0 when none.
uint32_t takeLibraryLoadFailure();

}  // namespace faults
}  // namespace plat
