// Feeds arbitrary bytes to the WAV reader. It may accept or refuse them, but
// never read past the bytes given, and a refusal always says why.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/decode/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees every read past the end.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  const wav::ReadResult r = wav::read(copy.get(), size);
  if (r.ok != r.error.empty()) std::abort();
  if (r.ok && r.samples.size() * 2 > size) std::abort();
  return 0;
}
