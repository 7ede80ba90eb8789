/*
 * Reads a regular file into memory up to a size limit. The type and size are taken from the open
 * descriptor, not from the path, so the checks and the reads concern the same file even if the
 * path is replaced meanwhile. Each failure goes back through refuse, with ok false and no bytes,
 * and Descriptor closes the file on every way out.
 */
#include "tools/cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

namespace {

InputFile refuse(std::string why) {
  InputFile f;
  f.error = std::move(why);
  return f;
}

// What a file that is not a regular one is.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string overLimit(uint64_t bytes, uint64_t maxBytes, bool atLeast) {
  return (atLeast ? "more than " : "") + std::to_string(bytes) + " bytes, over the limit of " +
         std::to_string(maxBytes) + " bytes";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

InputFile readInputFile(const std::string& path, uint64_t maxBytes) {
  // Non-blocking, so that a FIFO without a writer is refused at once.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return refuse(std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(kindOf(st.st_mode));
  if (uint64_t(st.st_size) > maxBytes) return refuse(overLimit(uint64_t(st.st_size), maxBytes, false));
  InputFile f;
  // The size is only a first guess, as the file may change while it is read. The loop runs until
  // read returns 0, and the buffer is then cut to what arrived.
  f.bytes.resize(size_t(st.st_size));
  size_t have = 0;
  for (;;) {
    // One byte past the limit tells a file that grew beyond it.
    if (have == f.bytes.size()) {
      if (have > maxBytes) return refuse(overLimit(maxBytes, maxBytes, true));
      // Grows by 64 KiB at first and later by doubling, but never past maxBytes + 1: with a limit
      // of 1000 and 1000 bytes read, it adds one byte.
      f.bytes.resize(have + std::min<uint64_t>(maxBytes + 1 - have, have < 65536 ? 65536 : have));
    }
    const ssize_t n = ::read(fd.get(), f.bytes.data() + have, f.bytes.size() - have);
    if (n < 0) {
      // A signal arrived before any data was read, so the read is simply repeated.
      if (errno == EINTR) continue;
      return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    have += size_t(n);
  }
  if (have > maxBytes) return refuse(overLimit(maxBytes, maxBytes, true));
  f.bytes.resize(have);
  f.ok = true;
  return f;
}

}  // namespace cli
