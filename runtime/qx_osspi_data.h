#pragma once
// Data objects: a file read through a C stream or mapped read-only, chosen
// by a prefix in its name, and directory search.
#include <cstdio>

#include "runtime/qx_types.h"

extern "C" {

enum {
  kDataKindStream = 1,  // "DATA.FILE:"
  kDataKindMapped = 2,  // "DATA.MMAP:", or no prefix
};

typedef struct DataObject {
  ResourceHandle resource;
  uint32_t kind;
  FILE* stream;       // kind 1
  void* file;         // kind 2: the platform file, its mapping and view
  void* mapping;
  const void* view;
  uint32_t size;      // kind 2: the file's size in bytes
} DataObject;

QxResult osspi_DataOpen(ResourceHandle resource, const char* name, DataObject** out);
QxResult osspi_DataClose(DataObject* data);
// `size` in: the bytes wanted, 0 for all from the offset on; out: the bytes
// mapped. Kind 1 hands out a heap buffer, kind 2 a pointer into the
// read-only view.
QxResult osspi_DataMap(DataObject* data, uint32_t offset, uint32_t* size, void** out);
QxResult osspi_DataUnmap(DataObject* data, void* pointer);

typedef struct FindHandle {
  ResourceHandle resource;
  void* search;
  uint32_t attributeMask;  // 0: every entry
} FindHandle;

// Names come back as 8-bit copies on the resource record's heap, for the
// caller to free.
QxResult osspi_FindOpen(ResourceHandle resource, const char* pattern, uint32_t attributeMask, char** outName,
                        FindHandle** out);
QxResult osspi_FindNext(FindHandle* search, char** outName);
QxResult osspi_FindClose(FindHandle* search);

}  // extern "C"
