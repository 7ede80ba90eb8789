#pragma once
// What the dictionary fuzzers share: a resource record with a lock class,
// and a pass over everything an opened dictionary hands out.
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/lexicon/dictionary/edct.h"
#include "tests/support/client_resource.h"

namespace fuzzdct {

inline volatile uint32_t sink;

inline ResourceHandle resource() { return qtest::clientResource(); }

inline void touch(const EdctEntry* e, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const auto* b = static_cast<const uint8_t*>(e[i].data);
    for (uint32_t k = 0; k < e[i].size; ++k) sink = sink + b[k];
    if (e[i].language) sink = sink + uint32_t(std::string(e[i].language).size());
    if (e[i].engine) sink = sink + uint32_t(std::string(e[i].engine).size());
    if (e[i].model) sink = sink + e[i].model[127];
  }
}

inline uint32_t discard(void*, const void* buffer, uint32_t size) {
  if (size) sink = sink + static_cast<const uint8_t*>(buffer)[size - 1];
  return 0;
}

// Iterates, looks every key up again, exports and saves.
inline void exercise(EdctHandle d) {
  EdctHandle it{};
  if (edct_IterOpen(resource(), d, &it) == 0) {
    uint32_t end = 0;
    while (edct_IterIsEnd(it, &end) == 0 && !end) {
      const char16_t* key = nullptr;
      EdctEntry* entries = nullptr;
      uint32_t count = 0, fresh = 0;
      if (edct_IterGetEntry(it, &key, &entries, &count, &fresh) == 0) {
        touch(entries, count);
        EdctEntry* found = nullptr;
        uint32_t n = 0;
        if (key && edct_DctLookup(d, key, nullptr, &found, &n) == 0) {
          touch(found, n);
          edct_DctFreeEntries(d, found, n);
        }
      }
      if (edct_IterNext(it) != 0) break;
    }
    edct_IterClose(it);
  }
  EdctSubDctInfo* info = nullptr;
  uint32_t n = 0;
  if (edct_DctGetSubDctInfo(d, &info, &n) == 0) edct_DctFreeSubDctInfo(d, info, n);
  edct_DctExportText(d, &discard, kEdctTextUtf8, nullptr);
  uint32_t size = 0;
  edct_DctSaveBinary(d, nullptr, &size, 0);
}

// Opens the bytes as a binary dictionary in the given mode and, when they are
// accepted, reads everything the dictionary hands out.
inline void openAndExercise(const uint8_t* data, size_t size, uint32_t mode) {
  std::vector<uint8_t> bytes(data, data + size);  // aligned, exactly `size` long, and writable
  EdctHandle d{};
  if (edct_DctOpen(resource(), bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), mode, nullptr,
                   nullptr, &d) == 0) {
    exercise(d);
    edct_DctClose(d);
  }
}

}  // namespace fuzzdct
