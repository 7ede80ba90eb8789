#include "platform/plat_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/plat_codepage.h"
#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"

namespace plat {

struct File {
  int fd;
};

struct FileMapping {
  int fd;  // a duplicate, so the mapping outlives the file handle
  size_t size;
};

namespace {

std::mutex viewMutex;
std::map<const void*, size_t>& viewSizes() {
  static std::map<const void*, size_t> views;
  return views;
}

uint32_t errorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return error::kAccessDenied;
    case ENOMEM:
      return error::kOutOfMemory;
    default:
      return error::kInvalidParameter;
  }
}

// Opens a path only when it names a regular file. The open does not block
// (a FIFO would wait for a writer for ever) and takes no terminal; a
// directory, FIFO, device or socket is refused with access denied, and the
// descriptor then blocks again as usual.
int openRegular(const std::string& path, int flags, mode_t mode = 0) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    setLastError(errno == ENXIO ? error::kAccessDenied : errorFromErrno(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    setLastError(error::kAccessDenied);
    return -1;
  }
  return fd;
}

// The open flags and the stream mode of a C stream mode ("r", "wb", "a+"...):
// false for a mode the C library would refuse.
bool streamFlags(const char* mode, int* flags, std::string* streamMode) {
  int access = 0;
  switch (mode[0]) {
    case 'r':
      access = O_RDONLY;
      break;
    case 'w':
      access = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      access = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  bool update = false;
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') update = true;
    else if (*p == 'x' && mode[0] == 'w') access |= O_EXCL;
  }
  if (update) access = (access & ~O_ACCMODE) | O_RDWR;
  *flags = access;
  *streamMode = std::string(1, mode[0]) + (update ? "+" : "");
  return true;
}

}  // namespace

File* openFileForRead(const char16_t* name) {
  if (!name) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  int fd = openRegular(hostPath(name), O_RDONLY);
  if (fd < 0) return nullptr;
  // Shared with other readers; a writer that asks for the file exclusively
  // waits until the last reader has gone.
  flock(fd, LOCK_SH | LOCK_NB);
  return new File{fd};
}

bool closeFile(File* file) {
  if (!file) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  ::close(file->fd);
  delete file;
  return true;
}

bool fileSize(File* file, uint64_t* size) {
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  *size = uint64_t(st.st_size);
  return true;
}

FileMapping* createReadOnlyMapping(File* file) {
  uint64_t size = 0;
  if (!fileSize(file, &size)) return nullptr;
  if (size == 0) {
    setLastError(error::kFileInvalid);
    return nullptr;
  }
  int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    setLastError(errorFromErrno(errno));
    return nullptr;
  }
  return new FileMapping{fd, size_t(size)};
}

const void* mapReadOnlyView(FileMapping* mapping) {
  if (!mapping) {
    setLastError(error::kInvalidHandle);
    return nullptr;
  }
  if (faults::mapViewShouldFail()) {
    setLastError(error::kOutOfMemory);
    return nullptr;
  }
  void* p = mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, mapping->fd, 0);
  if (p == MAP_FAILED) {
    setLastError(errorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> g(viewMutex);
  viewSizes()[p] = mapping->size;
  return p;
}

bool unmapView(const void* view) {
  size_t size;
  {
    std::lock_guard<std::mutex> g(viewMutex);
    auto it = viewSizes().find(view);
    if (it == viewSizes().end()) {
      setLastError(error::kInvalidParameter);
      return false;
    }
    size = it->second;
    viewSizes().erase(it);
  }
  munmap(const_cast<void*>(view), size);
  return true;
}

bool closeMapping(FileMapping* mapping) {
  if (!mapping) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  ::close(mapping->fd);
  delete mapping;
  return true;
}

FILE* openStream(const char* name, const char* mode) {
  if (!name || !mode) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  int flags = 0;
  std::string streamMode;
  if (!streamFlags(mode, &flags, &streamMode)) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  int fd = openRegular(hostPath(ansiToWide(name)), flags, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, streamMode.c_str());
  if (!f) {
    ::close(fd);
    setLastError(error::kOutOfMemory);
  }
  return f;
}

bool streamFileSize(FILE* stream, uint64_t* size) {
  struct stat st;
  if (!stream || fstat(fileno(stream), &st) != 0) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  *size = uint64_t(st.st_size);
  return true;
}

bool deleteFile(const char16_t* name) {
  if (!name) {
    setLastError(error::kInvalidParameter);
    return false;
  }
  std::string path = hostPath(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    setLastError(error::kAccessDenied);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    setLastError(errorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace plat
