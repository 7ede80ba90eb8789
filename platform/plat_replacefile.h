#pragma once
// Writing a whole file so that a reader, or a crash, never meets half of
// it: the bytes go to a new temporary file in the same folder (created
// exclusively, so no planted link is followed), are flushed to the disk,
// and the temporary is renamed over the file, which replaces a link in its
// place rather than writing through it. Either the old file stays or the
// new one is there whole.
#include <cstddef>
#include <string>

namespace plat {

// `hostPath` is a host file name; the new file gets `mode` (the
// temporary's 0600 when it is 0600). False, with the old file left as it
// was, when the folder does not exist or a write fails.
bool replaceFile(const std::string& hostPath, const void* data, size_t size, unsigned mode = 0600);

// The same for a platform name (plat_path.h), mode 0644.
bool replaceFileWide(const char16_t* name, const void* data, size_t size);

}  // namespace plat
