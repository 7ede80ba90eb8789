// Builds dictionary objects over arbitrary bytes, as text (the encoding
// told from the bytes) and as binary data in both open modes, and reads
// everything an accepted object hands out: its information, its keys and
// their entries, its sub-dictionaries and its text.
#include <vector>

#include "recognizer/lexicon/dctobject/dct_object.h"
#include "tests/fuzz/dictionary/dictionary_fuzz.h"
#include "tests/recognizer/object_heap.h"

namespace {

void exercise(DctObject* o) {
  uint32_t size = 0, count = 0;
  DctObject_GetInfo(o, nullptr, &size);
  std::vector<uint8_t> buffer(size);
  DctObject_GetInfo(o, buffer.data(), &size);
  if (DctObject_GetKeys(o, nullptr, &count, &size) == 0) {
    std::vector<const char16_t*> keys(size / sizeof(char16_t*) + 1);
    if (DctObject_GetKeys(o, keys.data(), &count, &size) == 0) {
      for (uint32_t i = 0; i < count; ++i) {
        PublicTranscription* array = nullptr;
        uint32_t n = 0;
        if (DctObject_Lookup(o, keys[i], nullptr, &array, &n) == 0) {
          for (uint32_t k = 0; k < n; ++k) {
            const auto* b = static_cast<const uint8_t*>(array[k].data);
            for (uint32_t j = 0; j < array[k].size; ++j) fuzzdct::sink = fuzzdct::sink + b[j];
          }
          DctObject_FreeEntries(o, array);
        }
      }
    }
  }
  DctSubDctDesc* descs = nullptr;
  if (DctObject_GetSubDctInfo(o, &descs, &count) == 0) DctObject_FreeSubDctInfo(o, descs, count);
  size = 0;
  DctObject_Save(o, 1, 0, nullptr, &size);
}

void build(const uint8_t* data, size_t length, uint32_t format, uint32_t mode) {
  std::vector<uint8_t> bytes(data, data + length);  // aligned, exactly `length` long, and writable
  const uint32_t size = uint32_t(bytes.size());
  void* o = HeapObject__Alloc(qtest::objectHeap(), sizeof(DctObject));
  if (!o) return;
  if (DctObject_Con(o, nullptr, fuzzdct::resource(), nullptr, format, bytes.data(), &size, mode) == 0) {
    exercise(static_cast<DctObject*>(o));
  }
  HeapObject__Delete(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool started = qtest::startObjects() == 0;
  if (!started) return 0;
  build(data, size, 1, kDctModeEditable);
  build(data, size, kDctFormatBinary, kDctModeEditable);
  build(data, size, kDctFormatBinary, kDctModeView);
  return 0;
}
