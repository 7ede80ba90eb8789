// Loads arbitrary bytes as a CE 5 cache file: the bare image, handed to the
// cache as that edition's server does (only when the total size in its
// first word fits the file), bounded by that total. A cache that is built
// packs into an image that loads back into a cache packing to the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/ce5/framework/heap_object_ops.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "tests/fuzz/fuzz_heap.h"

namespace {

std::vector<uint8_t> pack(LexCache* c) {
  void* image = nullptr;
  uint32_t size = 0;
  if (LexCache_GetBinaryBuffer(c, &image, &size) != 0) std::abort();
  std::vector<uint8_t> out(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
  LexCache_FreeBinaryBuffer(c, image);
  return out;
}

LexCache* load(const uint8_t* image, uint32_t total, uint16_t capacity, QxResult* r) {
  auto* c = static_cast<LexCache*>(ooc5::allocObject(qfuzz::heap(), sizeof(LexCache)));
  if (!c) std::abort();
  *r = LexCache_ConFromBuffer(c, qfuzz::heap(), image, total, capacity);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0xFFFFFFFFu) return 0;
  const std::unique_ptr<uint8_t[]> file = qfuzz::copy(data, size);  // exactly `size` long
  uint32_t total = 0;
  std::memcpy(&total, file.get(), sizeof total);
  if (total > size) return 0;
  QxResult r = 0;
  LexCache* c = load(file.get(), total, 0, &r);
  if (r == 0) {
    const std::vector<uint8_t> image = pack(c);
    LexCache* again = load(image.data(), uint32_t(image.size()), 0, &r);
    if (r != 0 || LexCache_GetNbrOfItems(again) != LexCache_GetNbrOfItems(c) || pack(again) != image) std::abort();
    ooc5::deleteObject(again);
  }
  ooc5::deleteObject(c);
  return 0;
}
