// Dynamic libraries over the platform's loader.
#include "runtime/qx_osspi_dynmod.h"

#include "platform/plat_codepage.h"
#include "platform/plat_dynlib.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

extern "C" {

// Loads a library by its 8-bit name, converted to wide characters for the platform, and wraps it
// in a small heap record. The record keeps the resource handle, through which osspi_DynModClose
// finds the heap again, and the platform module, in which osspi_DynModObjLoad looks up symbols.
QxResult osspi_DynModOpen(ResourceHandle resource, const char* name, DynModule** out) {
  if (!name || !out) return qx::result(0x80606006);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(resource, &rec)) return r;
  plat::Module* m = plat::loadLibrary(plat::ansiToWide(name).c_str());
  if (!m) return qx::result(0x80606014);
  auto* d = static_cast<DynModule*>(heap_Alloc(rec->heap, sizeof(DynModule)));
  if (!d) {
    // Without this the library would stay loaded with no record left to close it.
    plat::freeLibrary(m);
    return qx::result(0x8060600A);
  }
  *d = DynModule{resource, 0, m};
  *out = d;
  return 0;
}

QxResult osspi_DynModClose(DynModule* module) {
  if (!module) return qx::result(0x80606006);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(module->resource, &rec)) return r;
  // The outcome is kept until the record is freed, so the record is gone even when an error is
  // returned.
  bool freed = plat::freeLibrary(static_cast<plat::Module*>(module->platformModule));
  heap_Free(rec->heap, module);
  return freed ? 0 : qx::result(0x80606103);
}

QxResult osspi_DynModObjLoad(DynModule* module, const char* symbol, void** out) {
  if (!module || !symbol || !out) return qx::result(0x80606006);
  *out = plat::getProcAddress(static_cast<plat::Module*>(module->platformModule), plat::ansiToWide(symbol).c_str());
  // When the symbol is not found, `*out` has already been set to null.
  return *out ? 0 : qx::result(0x80606014);
}

QxResult osspi_DynModObjUnload(DynModule* module) { return module ? 0 : qx::result(0x80606006); }

}  // extern "C"
