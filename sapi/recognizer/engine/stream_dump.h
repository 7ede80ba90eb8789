#pragma once
// The raw audio dump: when the token names a stream file
// (Logging\StreamFilename), each stream's audio is written, exactly as Read
// delivered it and without a header, to that name followed by the stream's
// number and ".pcm" (the stream file \Temp\s gives \Temp\s1.pcm for the
// first stream of the process). A file that cannot be made means no dump.
//
// The file is never opened through a symbolic link in its place, and a
// stream writes at most kMaxBytes into it (about 35 minutes at 16 kHz);
// what comes after is not written, so a long or endless stream cannot fill
// the disk.
#include <cstdint>
#include <cstdio>
#include <string>

class StreamDump {
 public:
  static constexpr uint64_t kMaxBytes = uint64_t(64) << 20;

  StreamDump() = default;
  ~StreamDump() { Close(); }
  StreamDump(const StreamDump&) = delete;
  StreamDump& operator=(const StreamDump&) = delete;

  // The file name of stream `number` of the stream file `base`.
  static std::u16string FileName(const std::u16string& base, uint32_t number);
  // Starts the dump of stream `number`; nothing when `base` is empty or the
  // file cannot be made. Whether a file is open.
  bool Open(const std::u16string& base, uint32_t number);
  // Appends what fits under the cap; write failures are not reported.
  void Write(const void* data, size_t bytes);
  void Close();

  uint64_t Written() const { return written_; }

 private:
  FILE* file_ = nullptr;
  uint64_t written_ = 0;
};
