#pragma once
// System information and global memory status.
#include "platform/plat_faults.h"

namespace plat {

// The page size in bytes (0 is possible under fault injection).
long pageSize();
// Memory load and sizes; on this host "paging file" is swap and "virtual"
// is the address space left to the process (its limit, when one is set).
MemoryStatus memoryStatus();

}  // namespace plat
