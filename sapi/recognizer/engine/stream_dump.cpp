/*
 * Writes one stream's audio to a numbered file: Open, then any number of Writes, then Close. A
 * null file_ stands for no dump and turns Write and Close into no-ops.
 */
#include "sapi/recognizer/engine/stream_dump.h"

#include <algorithm>

#include "platform/plat_file.h"

std::u16string StreamDump::FileName(const std::u16string& base, uint32_t number) {
  std::u16string name = base;
  const std::string digits = std::to_string(number);
  name.append(digits.begin(), digits.end());
  return name + u".pcm";
}

bool StreamDump::Open(const std::u16string& base, uint32_t number) {
  Close();
  if (base.empty()) return false;
  file_ = plat::createStreamNoFollow(FileName(base, number).c_str());
  return file_ != nullptr;
}

void StreamDump::Write(const void* data, size_t bytes) {
  if (!file_ || !bytes) return;
  // written_ never passes kMaxBytes, so the subtraction cannot wrap.
  const size_t room = size_t(std::min<uint64_t>(bytes, kMaxBytes - written_));
  if (!room) return;
  written_ += std::fwrite(data, 1, room, file_);
}

void StreamDump::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  written_ = 0;
}
