#pragma once
// Reading a command's input files whole, safely: only regular files are
// read (a directory, a FIFO, a device or a socket is refused before any
// byte is read, and opening never waits for a FIFO's writer), and never
// more than a limit, so that neither /dev/zero nor a file that keeps
// growing can take the machine's memory.
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// The limit the commands take by default: 128 MiB, which holds an hour of
// 16 kHz 16-bit mono audio (115.2 MB) and more.
inline constexpr uint64_t kDefaultMaxInputBytes = uint64_t(128) << 20;

struct InputFile {
  bool ok = false;
  // When not ok: what the file is and why it is refused, without its name
  // ("a directory, not a file", "cannot be opened: No such file or
  // directory", "200000 bytes, over the limit of 1000 bytes").
  std::string error;
  std::vector<uint8_t> bytes;  // when ok
};

InputFile readInputFile(const std::string& path, uint64_t maxBytes);

}  // namespace cli
