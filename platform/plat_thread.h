#pragma once
// Thread priorities as the platform numbers them. Its scheduler has 256
// levels, 0 the most urgent; the eight levels of the general call are the
// last eight of them: priority n (0 time-critical, 3 normal, 7 idle) is
// level 248 + n. A thread starts at level 251 (normal).
//
// The stand-in keeps each thread's level for the thread to read back; it
// does not change how the host schedules the thread (raising a thread above
// the others needs privileges that a user's process does not have, and
// lowering it could not be undone).
//
// Only the calling thread can be named, through currentThread(); any other
// handle is refused with 6. Levels out of range are refused with 87.
namespace plat {

struct Thread;

inline constexpr int kThreadPriorityTimeCritical = 0;
inline constexpr int kThreadPriorityNormal = 3;
inline constexpr int kThreadPriorityIdle = 7;
inline constexpr int kCeFirstGeneralLevel = 248;

// The pseudo handle of the calling thread.
Thread* currentThread();

bool setThreadPriority(Thread* thread, int priority);  // 0..7
// The general priority; a level above the eight general ones reads as 0
// (time-critical).
int getThreadPriority(Thread* thread);
bool ceSetThreadPriority(Thread* thread, int level);  // 0..255
int ceGetThreadPriority(Thread* thread);

}  // namespace plat
