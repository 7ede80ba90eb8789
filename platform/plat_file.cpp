#include "platform/plat_file.h"

#include <fcntl.h>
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

}  // namespace

File* openFileForRead(const char16_t* name) {
  if (!name) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  int fd = ::open(hostPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setLastError(errorFromErrno(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    setLastError(error::kAccessDenied);
    return nullptr;
  }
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
  std::string path = hostPath(ansiToWide(name));
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) setLastError(errorFromErrno(errno));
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
