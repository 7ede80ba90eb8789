// An outside configuration text through the broker's normalising and
// parsing: no read past the text, and every entry the parser keeps is one
// line with a key, no line break and no blank at either end of a value;
// key matching of every pair of keys reads nothing past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/broker_config.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_heap.h"

namespace {

void checkValue(const char* v) {
  if (!v) return;
  size_t n = std::strlen(v);
  if (n == 0 || std::strchr(v, '\n') || std::strchr(v, '\r')) std::abort();
  if (v[0] == ' ' || v[0] == '\t' || v[n - 1] == ' ' || v[n - 1] == '\t') std::abort();
}

void checkList(const ConfigEntry* list, bool tags) {
  for (const ConfigEntry* e = list; e->key; ++e) {
    checkValue(e->key);
    checkValue(e->first);
    checkValue(e->second);
    if ((std::strncmp(e->key, "tag@", 4) == 0) != tags) std::abort();
    for (const ConfigEntry* f = list; f->key; ++f) qx::broker::keysMatch(e->key, f->key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  HeapHandle heap = nullptr;
  if (heap_Open2(&heap) != 0) std::abort();
  size_t length = 0;
  if (qx::broker::normalise(text.data(), &length) == 0) {
    ConfigEntry* modules = nullptr;
    ConfigEntry* tags = nullptr;
    if (qx::broker::parseModules(heap, text.data(), length, &modules, &tags) == 0) {
      checkList(modules, false);
      checkList(tags, true);
      qx::broker::freeEntries(heap, modules);
      qx::broker::freeEntries(heap, tags);
    }
  }
  heap_Close(heap);
  return 0;
}
