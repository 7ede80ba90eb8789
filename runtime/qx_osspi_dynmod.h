#pragma once
// Dynamic libraries and their symbols, by 8-bit names.
#include "runtime/qx_types.h"

extern "C" {

typedef struct DynModule {
  ResourceHandle resource;  // the handle the module was opened with
  uint32_t reserved;        // 0
  void* platformModule;
} DynModule;

// Loads the library (see platform/plat_dynlib.h for how names map to host
// files). A library that cannot be loaded gives 0x80606014 and leaves the
// platform's last error telling why.
QxResult osspi_DynModOpen(ResourceHandle resource, const char* name, DynModule** out);
QxResult osspi_DynModClose(DynModule* module);
QxResult osspi_DynModObjLoad(DynModule* module, const char* symbol, void** out);
// Symbols need no undoing: 0 for any module.
QxResult osspi_DynModObjUnload(DynModule* module);

}  // extern "C"
