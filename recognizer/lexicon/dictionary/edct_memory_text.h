#pragma once
// Text in memory handed to edct_DctImportText piece by piece: the reader
// callback over a buffer, for the callers that import a text dictionary they
// hold whole (the dictionary object, the text-to-speech server's dcteg).
#include <cstdint>
#include <cstring>

namespace edct {

struct MemoryText {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t at;
};

// An EdctReadCallback over a MemoryText.
inline uint32_t readMemoryText(void* context, void* buffer, uint32_t* size) {
  auto* source = static_cast<MemoryText*>(context);
  const uint32_t left = source->size - source->at;
  const uint32_t n = *size < left ? *size : left;
  if (n) std::memcpy(buffer, source->bytes + source->at, n);
  source->at += n;
  *size = n;
  return 0;
}

}  // namespace edct
