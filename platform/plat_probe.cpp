#include "platform/plat_probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace plat {

namespace {

// Reads one byte of every page of [p, p + size) through the kernel, which
// answers EFAULT for an unmapped or unreadable page instead of faulting.
bool rangeReadable(const void* p, size_t size) {
  if (size == 0) return true;
  uintptr_t start = uintptr_t(p);
  if (start + size < start) return false;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t last = start + size - 1;
  char sink[64];
  iovec local[64];
  iovec remote[64];
  uintptr_t at = start;
  while (true) {
    int n = 0;
    while (n < 64) {
      local[n] = {&sink[n], 1};
      remote[n] = {reinterpret_cast<void*>(at), 1};
      ++n;
      uintptr_t next = (at & ~(page - 1)) + page;
      if (next > last || next < at) {
        at = 0;
        break;
      }
      at = next;
    }
    ssize_t got = process_vm_readv(getpid(), local, n, remote, n, 0);
    if (got < 0) {
      // Without the call (a kernel or sandbox that forbids it) nothing more
      // can be told than that the pointer is not null.
      if (errno == ENOSYS || errno == EPERM) return true;
      return false;
    }
    if (got != n) return false;
    if (at == 0) return true;
  }
}

}  // namespace

bool isBadReadPtr(const void* p, size_t size) { return !rangeReadable(p, size); }

bool isBadWritePtr(void* p, size_t size) { return !rangeReadable(p, size); }

bool isBadCodePtr(const void* p) {
  uintptr_t a = uintptr_t(p);
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  bool bad = true;
  unsigned long lo, hi;
  char perms[8];
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi) {
      bad = perms[2] != 'x';
      break;
    }
  }
  std::fclose(maps);
  return bad;
}

}  // namespace plat
