#pragma once
// Holds a lock object for the life of a scope.
#include "runtime/qx_critsec.h"

namespace qx {

class LockScope {
 public:
  explicit LockScope(CritsecLock* lock) : lock_(lock) { critsec_Enter(lock_); }
  ~LockScope() { critsec_Leave(lock_); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  CritsecLock* lock_;
};

}  // namespace qx
