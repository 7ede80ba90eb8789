/*
 * Keeps one scheduler level per thread in thread-local storage and lets it be set and read on two
 * scales. Both setters go through setLevel, which checks the handle and range and shifts the value
 * onto the 256-level scale; the general getter reads the level through ceGetThreadPriority and
 * shifts it back. No lock is needed, since a thread reaches only its own variable.
 */
#include "platform/plat_thread.h"

#include <cstdint>

#include "platform/plat_lasterror.h"

namespace plat {

namespace {

constexpr int kDefaultLevel = kCeFirstGeneralLevel + kThreadPriorityNormal;
constexpr int kLevels = 256;

thread_local int tlsLevel = kDefaultLevel;

// The one thread a handle can name: the calling one.
Thread* const kCurrentThread = reinterpret_cast<Thread*>(uintptr_t(0xFFFFFFFE));

// A value in lowest..highest becomes the level offset + value.
bool setLevel(Thread* thread, int value, int lowest, int highest, int offset) {
  if (thread != kCurrentThread) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  if (value < lowest || value > highest) {
    setLastError(error::kInvalidParameter);
    return false;
  }
  tlsLevel = offset + value;
  return true;
}

}  // namespace

Thread* currentThread() { return kCurrentThread; }

bool setThreadPriority(Thread* thread, int priority) {
  return setLevel(thread, priority, kThreadPriorityTimeCritical, kThreadPriorityIdle, kCeFirstGeneralLevel);
}

bool ceSetThreadPriority(Thread* thread, int level) { return setLevel(thread, level, 0, kLevels - 1, 0); }

int ceGetThreadPriority(Thread* thread) {
  if (thread != kCurrentThread) {
    setLastError(error::kInvalidHandle);
    return -1;
  }
  return tlsLevel;
}

int getThreadPriority(Thread* thread) {
  const int level = ceGetThreadPriority(thread);
  // The error answer -1 must leave here, or the mapping below would turn it into 0. Level 251
  // gives 3, level 100 gives 0.
  if (level < 0) return level;
  return level >= kCeFirstGeneralLevel ? level - kCeFirstGeneralLevel : kThreadPriorityTimeCritical;
}

}  // namespace plat
