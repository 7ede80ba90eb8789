#pragma once
// Data files the server hands the recognizer library whole: the language
// data, user dictionaries and the grapheme-to-phoneme cache. A file is read
// into one block (LoadDataFile) or mapped (MapDataFile); the record says
// how, so that FreeDataFile gives it back the same way. Files of 4 GiB and
// more are refused: the library takes 32-bit sizes.
#include <cstddef>
#include <cstdint>

#include "platform/com/com_types.h"

namespace plat {
struct File;
struct FileMapping;
}  // namespace plat

enum DataFileKind : uint16_t {
  kDataFileMapped = 2,   // a view of a file mapping
  kDataFileVirtual = 3,  // read whole into a virtual-memory block
  kDataFileCrt = 4,      // read whole into a block of the C runtime
};

struct DataFileRecord {
  plat::File* file;
  plat::FileMapping* mapping;
  void* data;
  uint16_t kind;
};

// Reads the file whole: 0x80070002 when it does not open (the CE 5 edition:
// E_FAIL), E_OUTOFMEMORY without memory, E_FAIL for a short read or a file
// too large. Nothing is handed out on failure. The CE 5 edition reads into
// a C-runtime block, the CE 6 edition into virtual memory.
HRESULT LoadDataFile(const char16_t* path, DataFileRecord** record, uint32_t* size);
// Maps the whole file, read-only or read and write, under the file's base
// name (the text after the last '\') when `named` is set. 0x80070002 when
// it does not open; after that, the platform's error as an HRESULT (E_FAIL
// when it gives none). Nothing stays open on failure.
HRESULT MapDataFile(const char16_t* path, bool readOnly, bool named, DataFileRecord** record, uint32_t* size);
// Gives the data back as it was taken and frees the record; null is ignored.
void FreeDataFile(DataFileRecord* record);
// Writes the bytes as the whole file; a file that does not open is skipped.
void WriteDataFile(const char16_t* path, const void* data, size_t size);
