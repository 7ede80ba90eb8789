#pragma once
// Files: opening for reading, file mappings with their views, C streams and
// removal. Names are the package's Windows-style names and go through the
// path rule of plat_path.h; failures set the last error.
//
// A mapping covers the file as it is when the mapping is made (or the first
// maximumSize bytes). An empty file cannot be mapped (file invalid), as on
// the platform. Read-only views fault when written; views of a read-write
// mapping write through to the file.
//
// Named mappings: a mapping created with a name that a live mapping of the
// process already has is that mapping (another handle to it; the file and
// the size given are not used) and the last error is set to 183 (already
// exists) although the call succeeds. Names are compared exactly. A mapping
// lives while a handle to it is open; views stay valid after their mapping
// is closed.
#include <cstdint>
#include <cstdio>

namespace plat {

struct File;
struct FileMapping;

inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kFileMapWrite = 0x0002;
inline constexpr uint32_t kFileMapRead = 0x0004;

// Opens an existing file for reading, shared with other readers.
// nullptr with file not found, path not found or access denied.
File* openFileForRead(const char16_t* name);
// Opens an existing file for mapping, with kGenericRead or kGenericRead |
// kGenericWrite access (87 for anything else). Like every open here it takes
// a shared lock; the platform's share modes are not enforced.
File* createFileForMapping(const char16_t* name, uint32_t access);
bool closeFile(File* file);
bool fileSize(File* file, uint64_t* size);

// A mapping of the file with kPageReadOnly or kPageReadWrite
// (plat_virtualmem.h); a read-write mapping needs a file opened for writing
// (5 otherwise). maximumSize 0 maps the whole file; a larger size than the
// file grows a read-write file to it and is refused (1006) for a read-only
// one. name may be null (an unnamed mapping).
FileMapping* createFileMapping(File* file, uint32_t protect, uint64_t maximumSize, const char16_t* name);
// A read-only mapping of the whole file; nullptr for an empty file.
FileMapping* createReadOnlyMapping(File* file);
// A view of bytes from offset (a multiple of the page size; bytes 0: to the
// end of the mapping) with kFileMapRead or kFileMapRead | kFileMapWrite
// access (kFileMapWrite alone means both); write access to a read-only
// mapping is refused with 5, a range outside the mapping with 87.
void* mapViewOfFile(FileMapping* mapping, uint32_t access, uint64_t offset, size_t bytes);
// The view of the whole mapping, read-only; nullptr on failure.
const void* mapReadOnlyView(FileMapping* mapping);
bool unmapView(const void* view);
bool closeMapping(FileMapping* mapping);

// A new or emptied file for binary writing, as mode "wb" opens it, except
// that a symbolic link in the name's place is refused (the write never goes
// where a planted link points) and so is anything but a regular file.
FILE* createStreamNoFollow(const char16_t* name);
// A C stream over an 8-bit (ANSI code page) name.
FILE* openStream(const char* name, const char* mode);
// The same over a 16-bit name and mode.
FILE* openStreamWide(const char16_t* name, const char16_t* mode);
// The size of the file behind an open stream.
bool streamFileSize(FILE* stream, uint64_t* size);

bool deleteFile(const char16_t* name);

}  // namespace plat
