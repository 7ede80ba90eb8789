#pragma once
// Event objects and the waits on them, as the speech runtime hands them to
// an engine's stream loop (exit, data available, synchronisation) and as the
// engine waits on them.
//
// An event is signalled or not. A manual-reset event stays signalled until it
// is reset; an auto-reset event releases one wait and is reset by it. Waits
// take a timeout in milliseconds (kInfinite waits for ever, 0 only looks).
// Events have no names here. Every call checks its handle: a closed or
// unknown event is refused (false, or kWaitFailed, with the last error 6),
// never touched. Closing an event that a thread waits on ends that wait with
// kWaitFailed.
#include <cstdint>

namespace plat {

struct Event;

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kWaitObject0 = 0;  // + the index of the event that ended the wait
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr uint32_t kMaximumWaitObjects = 64;

// nullptr (last error 14) when it cannot be made.
Event* createEvent(bool manualReset, bool initiallySignalled);
bool setEvent(Event* event);
bool resetEvent(Event* event);
bool closeEvent(Event* event);

// Waits until one event (waitAll false: the lowest index among the signalled
// ones is answered) or every event at once (waitAll true: kWaitObject0) is
// signalled, and resets the auto-reset events that ended the wait. A count of
// 0 or above kMaximumWaitObjects, or one event given twice, fails with 87.
uint32_t waitForMultipleObjects(uint32_t count, Event* const* events, bool waitAll, uint32_t timeoutMs);
uint32_t waitForSingleObject(Event* event, uint32_t timeoutMs);

}  // namespace plat
