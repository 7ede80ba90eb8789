// Builds a lexicon cache from arbitrary bytes as a saved image. A cache that
// is built is looked up (hits, and misses that replace words through a
// source), packed again, and the packed image must load back into a cache
// that packs to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/lexicon/cache/lex_cache.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/lexicon/cache/word_source.h"
#include "tests/recognizer/object_heap.h"

namespace {

std::vector<uint8_t> pack(LexCache* c) {
  void* image = nullptr;
  uint32_t size = 0;
  if (LexCache_GetBinaryBuffer(c, &image, &size) != 0) std::abort();
  std::vector<uint8_t> out(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
  LexCache_FreeBinaryBuffer(c, image);
  return out;
}

void exercise(LexCache* c) {
  qtest::WordSource source;
  PtrQueue queue;
  if (qtest::WordSource_Con(&source) != 0 || PtrQueue_Con(&queue, 4, 4) != 0) std::abort();
  LexCache_SetSource(c, &source);
  for (const char16_t* w : {u"cat", u"a", u"do2", u"cat", u"mouse"}) {
    qtest::lookupWord(c, w, &queue);
    lex::freeRecords(&queue);
  }
  const std::vector<uint8_t> image = pack(c);
  LexCache again;
  if (LexCache_ConFromBuffer(&again, qtest::objectHeap(), image.data(), uint32_t(image.size()), 0) != 0) std::abort();
  if (LexCache_GetNbrOfItems(&again) != LexCache_GetNbrOfItems(c) || pack(&again) != image) std::abort();
  LexCache_Term(&again);
  PtrQueue_Term(&queue);
  LexChain_Term(&source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  if (!started || size > 0xFFFFFFFFu) return 0;
  const std::vector<uint8_t> image(data, data + size);  // exactly `size` long
  auto* c = static_cast<LexCache*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexCache)));
  if (!c) return 0;
  const QxResult r =
      LexCache_ConFromBuffer(c, qtest::objectHeap(), image.empty() ? nullptr : image.data(), uint32_t(image.size()), 0);
  if (r == 0) exercise(c);
  HeapObject__Delete(c);
  return 0;
}
