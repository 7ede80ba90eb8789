#pragma once
// What the binary grammar fuzzer and its seed writer share: a resource
// record on an open heap, the language block every grammar is opened with,
// and opening a grammar through a parser.
#include <cstdint>

#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace fuzzbnf {

inline ResourceHandle resource() {
  static ResourceHandle rsrc = [] {
    HeapHandle heap = nullptr;
    CritsecClass locks = 0;
    ResourceHandle r{};
    heap_Open2(&heap);
    critsec_ClassOpen(&locks);
    rsrc_Open(heap, locks, nullptr, nullptr, &r);
    return r;
  }();
  return rsrc;
}

inline const uint8_t* language() {
  static uint8_t block[kGrmLanguageBlockSize] = {};
  for (uint32_t i = 0; i < kGrmLanguageBlockSize; ++i) block[i] = uint8_t(i);
  return block;
}

inline QxResult open(void* parser, const void* buffer, uint32_t size, uint32_t options, GrmHandle** g) {
  SafeHandle none{};
  return GrmOpen(resource(), none, "BNF+EMV1.0", parser, buffer, size, nullptr, language(), nullptr, nullptr,
                 options, nullptr, g);
}

}  // namespace fuzzbnf
