// Writes the cache image fuzzer's seed corpus: images of an empty cache, a
// cache with room, a full one whose ring has turned, and one whose entries
// hold two transcriptions, all packed by the cache itself.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recognizer/lexicon/cache/lex_cache.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/lexicon/cache/word_source.h"
#include "tests/recognizer/object_heap.h"

namespace {

bool write(const std::string& dir, const char* name, uint16_t capacity, const std::vector<std::u16string>& words) {
  qtest::WordSource source;
  PtrQueue queue;
  LexCache cache;
  bool ok = qtest::WordSource_Con(&source) == 0 && PtrQueue_Con(&queue, 4, 4) == 0 &&
            LexCache_Con(&cache, qtest::objectHeap(), capacity) == 0;
  LexCache_SetSource(&cache, &source);
  for (const std::u16string& w : words) {
    ok = ok && qtest::lookupWord(&cache, w, &queue) == 0;
    lex::freeRecords(&queue);
  }
  void* image = nullptr;
  uint32_t size = 0;
  ok = ok && LexCache_GetBinaryBuffer(&cache, &image, &size) == 0;
  FILE* f = ok ? std::fopen((dir + "/" + name).c_str(), "wb") : nullptr;
  ok = f && std::fwrite(image, 1, size, f) == size;
  if (f) std::fclose(f);
  LexCache_FreeBinaryBuffer(&cache, image);
  LexCache_Term(&cache);
  PtrQueue_Term(&queue);
  LexChain_Term(&source);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || qtest::startObjects() != 0) return 1;
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return 1;
  const bool ok = write(dir, "empty.bin", 4, {}) && write(dir, "room.bin", 8, {u"cat", u"mouse", u"cat"}) &&
                  write(dir, "turned.bin", 3, {u"a", u"bb", u"ccc", u"a", u"dddd", u"ee"}) &&
                  write(dir, "two.bin", 2, {u"x2", u"y22"});
  qtest::stopObjects();
  return ok ? 0 : 1;
}
