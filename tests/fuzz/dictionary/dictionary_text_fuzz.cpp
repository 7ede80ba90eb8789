// Imports arbitrary bytes as a text dictionary. The first byte picks the
// encoding and the size of the pieces the read callback delivers.
#include <algorithm>
#include <cstring>

#include "tests/fuzz/dictionary/dictionary_fuzz.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, at;
  uint32_t piece;
};

uint32_t readPiece(void* context, void* buffer, uint32_t* size) {
  auto* s = static_cast<Source*>(context);
  const uint32_t n = uint32_t(std::min<size_t>({*size, s->piece, s->size - s->at}));
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  *size = n;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Source source{data + 1, size - 1, 0, uint32_t(1 + (data[0] >> 2) * 17)};
  EdctHandle d{};
  if (edct_DctOpen(fuzzdct::resource(), nullptr, 0, 0, nullptr, nullptr, &d) != 0) return 0;
  edct_DctImportText(d, &readPiece, data[0] & 3, &source);
  fuzzdct::exercise(d);
  edct_DctClose(d);
  return 0;
}
