/*
 * Answers page size and memory figures, letting values fixed through the faults functions take
 * precedence over the host's.
 */
#include "platform/plat_system.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace plat {

long pageSize() {
  long fixed = faults::fixedPageSize();
  // Zero counts as a fixed value; a negative number means none is set.
  if (fixed >= 0) return fixed;
  return sysconf(_SC_PAGESIZE);
}

MemoryStatus memoryStatus() {
  if (const MemoryStatus* fixed = faults::fixedMemoryStatus()) return *fixed;
  MemoryStatus m{};
  struct sysinfo si {};
  if (sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhys = uint64_t(si.totalram) * unit;
    m.availPhys = uint64_t(si.freeram) * unit;
    m.totalPageFile = uint64_t(si.totalswap) * unit;
    m.availPageFile = uint64_t(si.freeswap) * unit;
    // With 8 GB in total and 2 GB free the load is 100 - 25 = 75; the test avoids dividing by
    // zero.
    if (m.totalPhys) m.memoryLoad = uint32_t(100 - (m.availPhys * 100) / m.totalPhys);
  }
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    m.totalVirtual = rl.rlim_cur;
  } else {
    m.totalVirtual = uint64_t(1) << 47;  // the user address space of this host
  }
  m.availVirtual = m.totalVirtual;
  return m;
}

}  // namespace plat
