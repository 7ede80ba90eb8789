/*
 * Turns the package's file calls into POSIX descriptors, mmap and C streams. Opens go through
 * openRegular, which decides what kind of file is accepted. A mapping is a small handle on a
 * shared Section, which owns its own duplicate descriptor; views are plain mmap addresses whose
 * lengths are kept in a table. File, mapping and view can therefore be closed in any order. Two
 * mutexes, never held together, guard the name table and the view table.
 */
#include "platform/plat_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/plat_codepage.h"
#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "platform/plat_virtualmem.h"

namespace plat {

struct File {
  int fd;
  // Remembered from the open, because a read-write mapping is refused without it.
  bool writable;
};

namespace {

// What every handle to one mapping shares.
struct Section {
  int fd;  // a duplicate, so the mapping outlives the file handle
  size_t size;
  bool writable;
  // Runs when the last FileMapping sharing the section is deleted. Existing views survive the
  // close, as mmap keeps its own hold on the file.
  ~Section() { ::close(fd); }
};

}  // namespace

struct FileMapping {
  std::shared_ptr<Section> section;
};

namespace {

std::mutex viewMutex;
// Length of each live view by its start address: munmap needs the length, and unmapView is given
// the address alone.
std::map<const void*, size_t>& viewSizes() {
  static std::map<const void*, size_t> views;
  return views;
}

std::mutex nameMutex;
// The pointers are weak so that a name alone does not keep a section alive; closeMapping sweeps
// out the expired entries.
std::map<std::u16string, std::weak_ptr<Section>>& namedSections() {
  static std::map<std::u16string, std::weak_ptr<Section>> named;
  return named;
}

// A missing folder gives ENOENT and so reports file not found; path not found is for a path that
// uses something other than a folder as one.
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
    // ENXIO comes from a FIFO opened for writing with no reader, or from a socket, so it is
    // reported like the other refused kinds.
    setLastError(errno == ENXIO ? error::kAccessDenied : errorFromErrno(errno));
    return -1;
  }
  struct stat st;
  // The type is read from the open descriptor, not from the path, so the answer is about the very
  // file that was opened.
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
    // An empty mode ends here too, so the loop below never starts beyond the terminator.
    default:
      return false;
  }
  bool update = false;
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') update = true;
    else if (*p == 'x' && mode[0] == 'w') access |= O_EXCL;
  }
  // Only the access bits are exchanged: "a+" starts as O_WRONLY | O_CREAT | O_APPEND and ends as
  // O_RDWR | O_CREAT | O_APPEND.
  if (update) access = (access & ~O_ACCMODE) | O_RDWR;
  *flags = access;
  *streamMode = std::string(1, mode[0]) + (update ? "+" : "");
  return true;
}

// A C stream over a host path.
FILE* openStreamAt(const std::string& path, const char* mode) {
  int flags = 0;
  std::string streamMode;
  if (!streamFlags(mode, &flags, &streamMode)) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  // Creating and emptying happen here through the flags. fdopen does neither, so x and b need not
  // be passed on to it.
  int fd = openRegular(path, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, streamMode.c_str());
  if (!f) {
    ::close(fd);
    setLastError(error::kOutOfMemory);
  }
  return f;
}

}  // namespace

File* openFileForRead(const char16_t* name) { return createFileForMapping(name, kGenericRead); }

File* createFileForMapping(const char16_t* name, uint32_t access) {
  // Write access alone is refused; a shared writable mapping needs a descriptor that can also be
  // read.
  const bool write = access == (kGenericRead | kGenericWrite);
  if (!name || (access != kGenericRead && !write)) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  int fd = openRegular(hostPath(name), write ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  // Shared with other readers; a writer that asks for the file exclusively
  // waits until the last reader has gone.
  flock(fd, LOCK_SH | LOCK_NB);
  auto* file = new (std::nothrow) File{fd, write};
  if (!file) {
    ::close(fd);
    setLastError(error::kOutOfMemory);
  }
  return file;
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

FileMapping* createFileMapping(File* file, uint32_t protect, uint64_t maximumSize, const char16_t* name) {
  const bool write = protect == kPageReadWrite;
  if (protect != kPageReadOnly && !write) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  // Held to the end, so two threads asking for the same new name cannot both make a section for
  // it.
  std::lock_guard<std::mutex> g(nameMutex);
  if (name) {
    auto it = namedSections().find(name);
    if (it != namedSections().end()) {
      // An existing section does not use the file, which has not been looked at yet and may even
      // be null here.
      if (std::shared_ptr<Section> live = it->second.lock()) {
        auto* m = new (std::nothrow) FileMapping{std::move(live)};
        setLastError(m ? error::kAlreadyExists : error::kOutOfMemory);
        return m;
      }
      namedSections().erase(it);
    }
  }
  uint64_t size = 0;
  if (!fileSize(file, &size)) return nullptr;
  if (write && !file->writable) {
    setLastError(error::kAccessDenied);
    return nullptr;
  }
  // The file must reach the full size before it is mapped, because touching pages beyond its end
  // faults. With a 100-byte file, maximumSize 4096 grows it if read-write and fails if read-only,
  // while 50 leaves the file alone and makes a 50-byte section.
  if (maximumSize > size && (!write || ftruncate(file->fd, off_t(maximumSize)) != 0)) {
    setLastError(error::kFileInvalid);
    return nullptr;
  }
  if (maximumSize != 0) size = maximumSize;
  // Size 0 is left only for an empty file with maximumSize 0; mmap takes no empty range.
  if (size == 0 || size > SIZE_MAX) {
    setLastError(error::kFileInvalid);
    return nullptr;
  }
  int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    setLastError(errorFromErrno(errno));
    return nullptr;
  }
  std::shared_ptr<Section> section(new (std::nothrow) Section{fd, size_t(size), write});
  FileMapping* m = section ? new (std::nothrow) FileMapping{section} : nullptr;
  // A Section owns fd from its creation, so if only the FileMapping allocation failed, the
  // section's destructor closes it. The explicit close covers the case where no Section exists.
  if (!section) ::close(fd);
  if (!m) {
    setLastError(error::kOutOfMemory);
    return nullptr;
  }
  if (name) namedSections()[name] = section;
  return m;
}

FileMapping* createReadOnlyMapping(File* file) { return createFileMapping(file, kPageReadOnly, 0, nullptr); }

void* mapViewOfFile(FileMapping* mapping, uint32_t access, uint64_t offset, size_t bytes) {
  if (!mapping) {
    setLastError(error::kInvalidHandle);
    return nullptr;
  }
  const Section& section = *mapping->section;
  const bool write = access & kFileMapWrite;
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  // The offset is tested against the size before the unsigned subtraction, which would otherwise
  // wrap. With 4096-byte pages and a section of 10000 bytes, offset 8192 allows at most 1808
  // bytes, and bytes 0 takes exactly those.
  if ((access & ~(kFileMapRead | kFileMapWrite)) || access == 0 || offset % page != 0 || offset > section.size ||
      bytes > section.size - offset || (bytes == 0 && offset == section.size)) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  if (write && !section.writable) {
    setLastError(error::kAccessDenied);
    return nullptr;
  }
  // Asked after the argument checks, so a forced failure does not hide a bad argument.
  if (faults::mapViewShouldFail()) {
    setLastError(error::kOutOfMemory);
    return nullptr;
  }
  const size_t length = bytes ? bytes : size_t(section.size - offset);
  // MAP_SHARED carries writes to the file and to other views of it; a private mapping would keep
  // them to itself.
  void* p = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, section.fd, off_t(offset));
  if (p == MAP_FAILED) {
    setLastError(errorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> g(viewMutex);
  viewSizes()[p] = length;
  return p;
}

const void* mapReadOnlyView(FileMapping* mapping) { return mapViewOfFile(mapping, kFileMapRead, 0, 0); }

// Accepts only the exact address a map call returned, not a pointer into the view.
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
    // The entry goes before the munmap. Once unmapped, the address may be given to another
    // thread's mmap, and erasing afterwards could remove that view's new entry.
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
  std::lock_guard<std::mutex> g(nameMutex);  // a named section is not found while it goes
  delete mapping;
  auto& named = namedSections();
  // The whole table is swept because a FileMapping does not know its name. An entry expires only
  // when the last handle to its section is gone.
  for (auto it = named.begin(); it != named.end();) it = it->second.expired() ? named.erase(it) : std::next(it);
  return true;
}

FILE* openStream(const char* name, const char* mode) {
  if (!name || !mode) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  return openStreamAt(hostPath(ansiToWide(name)), mode);
}

FILE* openStreamWide(const char16_t* name, const char16_t* mode) {
  if (!name || !mode) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  // Modes are ASCII; anything else is no mode.
  std::string narrowMode;
  for (const char16_t* p = mode; *p; ++p) narrowMode += *p < 0x80 ? char(*p) : '?';
  return openStreamAt(hostPath(name), narrowMode.c_str());
}

FILE* createStreamNoFollow(const char16_t* name) {
  if (!name) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  // When the last part of the path is a link, open fails with an errno that has no case in
  // errorFromErrno, so the caller sees kInvalidParameter.
  const int fd = openRegular(hostPath(name), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    setLastError(error::kOutOfMemory);
  }
  return f;
}

// Bytes still waiting in the stream's buffer are not counted until they are flushed.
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
  // lstat looks at the link itself, so a link to a folder does not count as a folder and unlink
  // removes just the link.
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
