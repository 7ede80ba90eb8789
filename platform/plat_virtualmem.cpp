/*
 * Reserves, commits, decommits and releases memory in whole pages with mmap and mprotect. A new
 * region is mapped and entered in a map from base to size; later commits and decommits look their
 * range up there before they touch the host's mapping. One mutex covers both the map and the
 * changes to the mapping. Which pages are committed is not recorded here; only the host's page
 * protections tell.
 */
#include "platform/plat_virtualmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"

namespace plat {

namespace {

std::mutex regionMutex;
// Base address → size in bytes of every reserved region.
std::map<uintptr_t, size_t>& regions() {
  static std::map<uintptr_t, size_t> r;
  return r;
}

size_t hostPage() { return size_t(sysconf(_SC_PAGESIZE)); }

bool hostProtection(uint32_t protect, int* prot) {
  switch (protect) {
    case kPageNoAccess:
      *prot = PROT_NONE;
      return true;
    case kPageReadOnly:
      *prot = PROT_READ;
      return true;
    case kPageReadWrite:
      *prot = PROT_READ | PROT_WRITE;
      return true;
    default:
      return false;
  }
}

void* fail(uint32_t code) {
  setLastError(code);
  return nullptr;
}

// The region that holds the whole range [at, at + size), or regions().end().
std::map<uintptr_t, size_t>::iterator regionOf(uintptr_t at, size_t size) {
  auto& r = regions();
  // The first region starting beyond at is found, so the one before it is the only candidate. With
  // regions at 0x10000 and 0x30000, address 0x20000 steps back to the first, and its size decides.
  auto it = r.upper_bound(at);
  if (it == r.begin()) return r.end();
  --it;
  // The first test catches a range that wraps past the top of the address space and would
  // otherwise compare as small.
  if (at + size < at || at + size > it->first + it->second) return r.end();
  return it;
}

}  // namespace

void* virtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect) {
  int prot = 0;
  const bool commit = allocationType & kMemCommit;
  const bool reserve = allocationType & kMemReserve;
  if (size == 0 || (allocationType & ~(kMemCommit | kMemReserve)) || !(commit || reserve) ||
      !hostProtection(protect, &prot) || (address && reserve))
    return fail(error::kInvalidParameter);
  const size_t page = hostPage();
  // Keeps the rounding up to whole pages below from overflowing.
  if (size > SIZE_MAX - page) return fail(error::kInvalidParameter);
  std::lock_guard<std::mutex> g(regionMutex);
  if (address) {
    // Committing pages of a reserved region.
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) / page * page;
    // The start is rounded down but the end is not moved with it: with 4096-byte pages, 2 bytes at
    // offset 4095 commit two pages.
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
    if (end < first || regionOf(first, end - first) == regions().end()) return fail(error::kInvalidParameter);
    // Region bases and sizes are whole pages, so rounding up a range that passed the check stays
    // inside the region.
    const size_t span = (end - first + page - 1) / page * page;
    if (mprotect(reinterpret_cast<void*>(first), span, prot) != 0) return fail(error::kNotEnoughMemory);
    return reinterpret_cast<void*>(first);
  }
  if (faults::allocationShouldFail()) return fail(error::kNotEnoughMemory);
  const size_t bytes = (size + page - 1) / page * page;
  // A reservation alone is mapped without access whatever protect says; a later commit opens its
  // pages with mprotect.
  void* p = mmap(nullptr, bytes, commit ? prot : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return fail(error::kNotEnoughMemory);
  regions()[reinterpret_cast<uintptr_t>(p)] = bytes;
  return p;
}

bool virtualFree(void* address, size_t size, uint32_t freeType) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const size_t page = hostPage();
  std::lock_guard<std::mutex> g(regionMutex);
  if (freeType == kMemRelease) {
    auto it = regions().find(at);
    // Only a region's exact base is found in the map, so a region cannot be released in part.
    if (!address || size != 0 || it == regions().end()) {
      setLastError(error::kInvalidParameter);
      return false;
    }
    munmap(address, it->second);
    regions().erase(it);
    return true;
  }
  const uintptr_t first = at / page * page;
  if (freeType != kMemDecommit || !address || size == 0 || at + size < at ||
      regionOf(first, at + size - first) == regions().end()) {
    setLastError(error::kInvalidParameter);
    return false;
  }
  // Fresh inaccessible pages in place of the old ones: their contents go back
  // to the host, the address range stays reserved.
  const size_t span = (at + size - first + page - 1) / page * page;
  // MAP_FIXED replaces whatever is mapped in the span, so the region check above has to come
  // first.
  if (mmap(reinterpret_cast<void*>(first), span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
           -1, 0) == MAP_FAILED) {
    setLastError(error::kNotEnoughMemory);
    return false;
  }
  return true;
}

}  // namespace plat
