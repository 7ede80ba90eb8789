#include "platform/plat_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>

#include "platform/plat_lasterror.h"

namespace plat {

struct Event {
  bool manualReset;
  bool signalled;
};

namespace {

// One lock and one condition for every event: a wait on several events is
// then a plain predicate over them, and setting any event wakes the waiters,
// who look again. The package waits on a handful of events at a time.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<Event*> live;
};

Events& events() {
  static Events e;
  return e;
}

bool allLive(const Events& e, uint32_t count, Event* const* list) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!e.live.count(list[i])) return false;
  }
  return true;
}

// The answer of the wait when it can end now, and the resets that go with
// it; kWaitTimeout when it cannot.
uint32_t tryEnd(uint32_t count, Event* const* list, bool waitAll) {
  if (waitAll) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!list[i]->signalled) return kWaitTimeout;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (!list[i]->manualReset) list[i]->signalled = false;
    }
    return kWaitObject0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i]->signalled) {
      if (!list[i]->manualReset) list[i]->signalled = false;
      return kWaitObject0 + i;
    }
  }
  return kWaitTimeout;
}

uint32_t waitFailed(uint32_t code) {
  setLastError(code);
  return kWaitFailed;
}

bool change(Event* event, bool signalled) {
  Events& e = events();
  {
    std::lock_guard<std::mutex> g(e.mutex);
    if (!e.live.count(event)) {
      setLastError(error::kInvalidHandle);
      return false;
    }
    event->signalled = signalled;
  }
  if (signalled) e.changed.notify_all();
  return true;
}

}  // namespace

Event* createEvent(bool manualReset, bool initiallySignalled) {
  auto* event = new (std::nothrow) Event{manualReset, initiallySignalled};
  if (!event) {
    setLastError(error::kOutOfMemory);
    return nullptr;
  }
  Events& e = events();
  std::lock_guard<std::mutex> g(e.mutex);
  e.live.insert(event);
  return event;
}

bool setEvent(Event* event) { return change(event, true); }
bool resetEvent(Event* event) { return change(event, false); }

bool closeEvent(Event* event) {
  Events& e = events();
  {
    std::lock_guard<std::mutex> g(e.mutex);
    if (!e.live.erase(event)) {
      setLastError(error::kInvalidHandle);
      return false;
    }
    delete event;
  }
  // Waiters on it look again and fail.
  e.changed.notify_all();
  return true;
}

uint32_t waitForMultipleObjects(uint32_t count, Event* const* list, bool waitAll, uint32_t timeoutMs) {
  bool valid = count > 0 && count <= kMaximumWaitObjects && list;
  for (uint32_t i = 0; valid && i < count; ++i) {
    for (uint32_t j = 0; j < i; ++j) valid = valid && list[i] != list[j];
  }
  if (!valid) return waitFailed(error::kInvalidParameter);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Events& e = events();
  std::unique_lock<std::mutex> g(e.mutex);
  for (bool timedOut = false;;) {
    if (!allLive(e, count, list)) return waitFailed(error::kInvalidHandle);
    const uint32_t answer = tryEnd(count, list, waitAll);
    if (answer != kWaitTimeout || timedOut) return answer;
    if (timeoutMs == kInfinite) e.changed.wait(g);
    else timedOut = e.changed.wait_until(g, deadline) == std::cv_status::timeout;
  }
}

uint32_t waitForSingleObject(Event* event, uint32_t timeoutMs) {
  return waitForMultipleObjects(1, &event, false, timeoutMs);
}

}  // namespace plat
