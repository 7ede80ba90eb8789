#pragma once
// The platform's critical section: a lock that one thread may enter again
// while it holds it. It lives in storage the caller provides.
#include <mutex>

namespace plat {

struct CriticalSection {
  std::recursive_mutex mutex;
};

inline void criticalSectionInit(CriticalSection* cs) { new (cs) CriticalSection; }
inline void criticalSectionDelete(CriticalSection* cs) { cs->~CriticalSection(); }
inline void criticalSectionEnter(CriticalSection* cs) { cs->mutex.lock(); }
inline void criticalSectionLeave(CriticalSection* cs) { cs->mutex.unlock(); }

}  // namespace plat
