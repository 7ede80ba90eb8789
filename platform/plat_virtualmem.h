#pragma once
// Virtual memory: page-granular regions reserved and committed directly from
// the host's address space, for blocks as large as a whole data file.
//
// A region is reserved (address space, no access) and committed (pages that
// can be used, zero-filled when first committed). A commit without an
// address reserves a new region at the same time; a commit with an address
// commits the pages of an existing region that the range covers. Sizes are
// rounded up to whole pages. Decommitting returns the pages' contents to the
// host and leaves them reserved. A release frees a whole region, by its base
// address and size 0.
//
// Protections: kPageNoAccess, kPageReadOnly, kPageReadWrite. A reservation at
// a chosen address is not offered (87). Failures set the last error: 87 for
// a bad argument or an address that is not a region's, 8 when the host has
// no memory (and when an allocation fault is injected, plat_faults.h).
#include <cstddef>
#include <cstdint>

namespace plat {

inline constexpr uint32_t kMemCommit = 0x1000;
inline constexpr uint32_t kMemReserve = 0x2000;
inline constexpr uint32_t kMemDecommit = 0x4000;
inline constexpr uint32_t kMemRelease = 0x8000;

inline constexpr uint32_t kPageNoAccess = 0x01;
inline constexpr uint32_t kPageReadOnly = 0x02;
inline constexpr uint32_t kPageReadWrite = 0x04;

void* virtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect);
bool virtualFree(void* address, size_t size, uint32_t freeType);

}  // namespace plat
