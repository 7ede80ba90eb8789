/*
 * Replaces a file by filling a temporary beside it and renaming that into place, removing the
 * temporary if a step fails.
 */
#include "platform/plat_replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/plat_path.h"

namespace plat {

bool replaceFile(const std::string& hostPath, const void* data, size_t size, unsigned mode) {
  std::string temp = hostPath + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  bool written = true;
  for (size_t done = 0; written && done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  // mkstemp made the file with 0600; fchmod sets the mode exactly, without the umask.
  if (written && mode != 0600) written = fchmod(fd, mode) == 0;
  // The flush must come before the rename, or a crash could leave the new name on missing data.
  written = written && fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temp.c_str(), hostPath.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// A null name answers false before any conversion.
bool replaceFileWide(const char16_t* name, const void* data, size_t size) {
  return name && replaceFile(hostPath(name), data, size, 0644);
}

}  // namespace plat
