#pragma once
// Files: opening for reading, read-only mapping, C streams and removal. Names
// are the package's Windows-style names and go through the path rule of
// plat_path.h; failures set the last error.
//
// A mapping covers the whole file as it is when the mapping is made. An empty
// file cannot be mapped (file invalid), as on the platform. Views are
// read-only; writing through one faults.
#include <cstdint>
#include <cstdio>

namespace plat {

struct File;
struct FileMapping;

// Opens an existing file for reading, shared with other readers.
// nullptr with file not found, path not found or access denied.
File* openFileForRead(const char16_t* name);
bool closeFile(File* file);
bool fileSize(File* file, uint64_t* size);

// A read-only mapping of the whole file; nullptr for an empty file.
FileMapping* createReadOnlyMapping(File* file);
// The view of the whole mapping, read-only; nullptr on failure.
const void* mapReadOnlyView(FileMapping* mapping);
bool unmapView(const void* view);
bool closeMapping(FileMapping* mapping);

// A C stream over an 8-bit (ANSI code page) name.
FILE* openStream(const char* name, const char* mode);
// The size of the file behind an open stream.
bool streamFileSize(FILE* stream, uint64_t* size);

bool deleteFile(const char16_t* name);

}  // namespace plat
