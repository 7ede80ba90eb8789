// Directory search with an attribute filter, names as 8-bit heap copies.
#include <cstring>

#include "platform/plat_codepage.h"
#include "platform/plat_findfile.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_data.h"
#include "runtime/qx_rsrc.h"

namespace {

// Lists directory entries that share at least one attribute bit with a mask, where mask 0 admits
// all. osspi_FindOpen delivers the first match together with the handle, and osspi_FindNext steps
// the same platform search with the stored mask. Names come back as strings on the resource's
// heap, and nothing here frees a delivered one, so that falls to the caller.
bool wanted(const plat::FindData& e, uint32_t mask) { return mask == 0 || (e.attributes & mask) != 0; }

// Steps from `e` to the first entry the mask admits; false at the end.
bool firstWanted(plat::FindSearch* s, plat::FindData& e, uint32_t mask) {
  // The entry passed in is tested before any step, so the one the platform search has just
  // delivered isn't skipped.
  while (!wanted(e, mask)) {
    if (!plat::findNextFile(s, &e)) return false;
  }
  return true;
}

char* copyName(HeapHandle heap, const std::u16string& name) {
  std::string narrow = plat::wideToAnsi(name);
  // The extra byte holds the terminating zero.
  auto* p = static_cast<char*>(heap_Alloc(heap, narrow.size() + 1));
  if (p) std::memcpy(p, narrow.c_str(), narrow.size() + 1);
  return p;
}

}  // namespace

extern "C" {

QxResult osspi_FindOpen(ResourceHandle resource, const char* pattern, uint32_t attributeMask, char** outName,
                        FindHandle** out) {
  if (!outName || !out) return qx::result(0x80606006);
  *outName = nullptr;
  *out = nullptr;
  if (!pattern) return qx::result(0x80606006);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(resource, &rec)) return r;
  plat::FindData e;
  plat::FindSearch* s = plat::findFirstFile(plat::ansiToWide(pattern).c_str(), &e);
  if (!s) return qx::result(0x80606014);
  if (!firstWanted(s, e, attributeMask)) {
    // With no entry admitted, no handle is returned, so the platform search has to be closed here.
    plat::findClose(s);
    return qx::result(0x80606014);
  }
  char* name = copyName(rec->heap, e.name);
  auto* h = static_cast<FindHandle*>(heap_Alloc(rec->heap, sizeof(FindHandle)));
  // Both allocations are tried before this test, so either one may have to be given back along
  // with the search.
  if (!name || !h) {
    heap_Free(rec->heap, name);
    heap_Free(rec->heap, h);
    plat::findClose(s);
    return qx::result(0x8060600A);
  }
  *h = FindHandle{resource, s, attributeMask};
  *outName = name;
  *out = h;
  return 0;
}

QxResult osspi_FindNext(FindHandle* search, char** outName) {
  if (!search || !outName) return qx::result(0x80606006);
  *outName = nullptr;
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(search->resource, &rec)) return r;
  auto* s = static_cast<plat::FindSearch*>(search->search);
  plat::FindData e;
  // Code 0x80606014 is how a listing ends normally; the handle stays open and still needs
  // osspi_FindClose.
  if (!plat::findNextFile(s, &e) || !firstWanted(s, e, search->attributeMask)) return qx::result(0x80606014);
  *outName = copyName(rec->heap, e.name);
  return *outName ? 0 : qx::result(0x8060600A);
}

QxResult osspi_FindClose(FindHandle* search) {
  if (!search) return qx::result(0x80606006);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(search->resource, &rec)) return r;
  bool closed = plat::findClose(static_cast<plat::FindSearch*>(search->search));
  heap_Free(rec->heap, search);
  return closed ? 0 : qx::result(0x80604008);
}

}  // extern "C"
