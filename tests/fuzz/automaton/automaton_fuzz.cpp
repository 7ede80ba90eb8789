// Builds a compressed word automaton from arbitrary bytes. One that is
// built is walked: words are looked up (each answer's prefix length stays
// inside the word) and the first-character table's indices are turned back
// into characters.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognizer/lexicon/automaton/fsm.h"
#include "tests/recognizer/object_heap.h"

namespace {

void exercise(EHashTableFSM* a, const uint8_t* data, size_t size) {
  // Words from the input's own bytes, and a few fixed ones.
  std::vector<uint16_t> word;
  for (size_t i = 0; i + 1 < size && word.size() < 64; i += 2) word.push_back(uint16_t(data[i] | data[i + 1] << 8));
  const uint16_t fixed[][3] = {{'a', 'b', 'c'}, {'o', 'n', 'e'}, {0, 0, 0}};
  for (uint32_t n = 0; n <= word.size(); ++n) {
    uint32_t index = 0, matched = 0;
    const int accepted = EHashTableFSM_Lookup(a, word.data(), n, &index, &matched);
    if (accepted ? matched + 1 != n : matched > n) std::abort();
  }
  for (const auto& w : fixed) {
    uint32_t index = 0;
    EHashTableFSM_Lookup(a, w, 3, &index, nullptr);
  }
  uint16_t c = 0;
  uint32_t rest = 0, start = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    if (EHashTableFirstNode_FromIndex(a->firstNode, i, &c, &rest, &start) && start >= a->constants->nodeCount)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  if (!started || size > 0xFFFFFFFFu) return 0;
  // A 4-byte aligned copy of exactly `size` bytes.
  std::vector<uint32_t> words((size + 3) / 4);
  auto* block = reinterpret_cast<uint8_t*>(words.data());
  if (size) __builtin_memcpy(block, data, size);
  auto* a = static_cast<EHashTableFSM*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EHashTableFSM)));
  if (!a) return 0;
  if (EHashTableFSM_Con(a, size ? block : nullptr, uint32_t(size)) == 0) exercise(a, data, size);
  HeapObject__Delete(a);
  return 0;
}
