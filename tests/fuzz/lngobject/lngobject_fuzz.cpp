// Builds a language object over arbitrary bytes and, when they are accepted,
// reads everything it hands out the way its consumers do: the name and code
// as NUL-terminated texts, the language block whole, every field of the
// phoneme tables as a NUL-terminated text and the dictionary's bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "recognizer/api/lng_object.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace {

volatile uint32_t sink;

void touch(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; b && i < n; ++i) sink = sink + b[i];
}

uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void fields(const uint8_t* table, uint32_t count, uint32_t width) {
  for (uint32_t i = 0; i < count; ++i) {
    sink = sink + uint32_t(std::strlen(reinterpret_cast<const char*>(table) + size_t(i) * width));
  }
}

void exercise(LngObject* o) {
  sink = sink + uint32_t(std::strlen(lng::languageName(&o->lngIface)));
  for (const char16_t* c = lng::languageCode(&o->lngIface); *c; ++c) sink = sink + *c;
  touch(LngObject_GetLanguageBlock(o), 128);
  touch(o->dictionary, o->dictionarySize);
  sink = sink + o->rateCode + o->frameShift + o->frontEndOption + o->noiseOption + o->transcriptionKind;
  if (o->phonemeHeader) {
    const uint8_t* h = o->phonemeHeader;
    fields(o->phonemeSymbols, u16(h), u16(h + 4));
    fields(o->phonemeReplacements, 2 * uint32_t(u16(h + 2)), u16(h + 6));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  if (!started || size > 0xFFFFFFFFu) return 0;
  const std::vector<uint8_t> block(data, data + size);  // aligned, and exactly `size` long
  auto* o = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
  if (!o) return 0;
  if (LngObject_Con(o, nullptr, ResourceHandle{nullptr, 0}, block.empty() ? nullptr : block.data(),
                    uint32_t(block.size())) == 0) {
    exercise(o);
  }
  HeapObject__Delete(o);
  return 0;
}
