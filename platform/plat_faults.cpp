/*
 * Holds one process-wide set of fault settings that tests write and the platform code reads. One
 * mutex serialises them, apart from a quick unlocked test on the allocation path. The allocation
 * countdown and the library-load error are used up by the queries that read them; the other
 * settings stay until they are set again or reset. Settings with an optional value pair a flag
 * with the value, and their query gives null while the flag is off.
 */
#include "platform/plat_faults.h"

#include <atomic>
#include <mutex>

namespace plat::faults {

namespace {

struct State {
  std::mutex mutex;
  long pageSize = -1;
  bool heapCreateFails = false;
  bool heapDestroyRefused = false;
  int allocCountdown = 0;  // allocations to pass before failing; 0 = off
  int allocFailCount = 0;  // failures left once triggered; < 0 = forever
  bool haveMemoryStatus = false;
  MemoryStatus memoryStatus{};
  bool haveTick = false;
  uint32_t tick = 0;
  bool haveTime = false;
  SystemTime time{};
  bool mapViewFails = false;
  uint32_t libraryLoadError = 0;
};

// Built on first use, which C++ makes thread-safe, so it is ready even for calls made while static
// objects of other files are being constructed.
State& state() {
  static State s;
  return s;
}

// Fast path: most allocations happen with no allocation fault armed.
std::atomic<bool> allocArmed{false};

}  // namespace

void setPageSize(long bytes) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().pageSize = bytes;
}

void setHeapCreateFails(bool fails) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().heapCreateFails = fails;
}

void failAllocation(int nth, int count) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().allocCountdown = nth;
  state().allocFailCount = count;
  allocArmed = nth > 0 && count != 0;
}

void setHeapDestroyRefused(bool refused) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().heapDestroyRefused = refused;
}

void setMemoryStatus(const MemoryStatus* status) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().haveMemoryStatus = status != nullptr;
  if (status) state().memoryStatus = *status;
}

void setClock(const uint32_t* tickCount, const SystemTime* time) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().haveTick = tickCount != nullptr;
  if (tickCount) state().tick = *tickCount;
  state().haveTime = time != nullptr;
  if (time) state().time = *time;
}

void setMapViewFails(bool fails) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().mapViewFails = fails;
}

void failNextLibraryLoad(uint32_t lastError) {
  std::lock_guard<std::mutex> g(state().mutex);
  state().libraryLoadError = lastError;
}

void reset() {
  std::lock_guard<std::mutex> g(state().mutex);
  // Fields are cleared one by one because State holds a mutex and cannot be assigned. The old
  // memory status, tick and time stay behind, unused once their flags are off.
  State& s = state();
  s.pageSize = -1;
  s.heapCreateFails = false;
  s.heapDestroyRefused = false;
  s.allocCountdown = 0;
  s.allocFailCount = 0;
  s.haveMemoryStatus = false;
  s.haveTick = false;
  s.haveTime = false;
  s.mapViewFails = false;
  s.libraryLoadError = 0;
  allocArmed = false;
}

// After failAllocation(3, 2), calls 1 and 2 take the countdown from 3 to 1 and pass, call 3 fails
// and leaves one failure, call 4 fails and disarms, and call 5 passes.
bool allocationShouldFail() {
  if (!allocArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> g(state().mutex);
  State& s = state();
  if (s.allocCountdown > 1) {
    --s.allocCountdown;
    return false;
  }
  // Another thread may have used up or reset the fault between the unlocked test and the lock.
  if (s.allocCountdown == 0 || s.allocFailCount == 0) return false;
  s.allocCountdown = 1;
  // A negative count skips the decrement, so the fault stays armed until reset or a new
  // failAllocation.
  if (s.allocFailCount > 0 && --s.allocFailCount == 0) {
    s.allocCountdown = 0;
    allocArmed = false;
  }
  return true;
}

bool heapCreateShouldFail() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().heapCreateFails;
}

bool heapDestroyRefused() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().heapDestroyRefused;
}

const MemoryStatus* fixedMemoryStatus() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().haveMemoryStatus ? &state().memoryStatus : nullptr;
}

long fixedPageSize() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().pageSize;
}

const uint32_t* fixedTickCount() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().haveTick ? &state().tick : nullptr;
}

const SystemTime* fixedSystemTime() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().haveTime ? &state().time : nullptr;
}

bool mapViewShouldFail() {
  std::lock_guard<std::mutex> g(state().mutex);
  return state().mapViewFails;
}

uint32_t takeLibraryLoadFailure() {
  std::lock_guard<std::mutex> g(state().mutex);
  // Read and cleared under one lock, so one armed failure cannot reach two loads.
  uint32_t e = state().libraryLoadError;
  state().libraryLoadError = 0;
  return e;
}

}  // namespace plat::faults
