// Loads arbitrary bytes as a unit graph image; an accepted graph visits its
// word ends and writes an image that loads again and writes the same bytes.
// The bytes merged into that second graph give back one word end for each
// of the image's, and the merged graph writes an image that loads.
#include "recognizer/engine/graph/unit_graph.h"
#include "tests/fuzz/fuzz_heap.h"

#include <vector>

namespace {

std::vector<uint8_t> write(const UnitGraph* g) {
  uint32_t size = 0;
  if (ugraph_WriteImage(g, nullptr, &size, nullptr) != 0) __builtin_trap();
  std::vector<uint8_t> image(size);
  std::vector<uintptr_t> payloads(g->wordEnds);
  ugraph_WriteImage(g, image.data(), &size, payloads.data());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = qfuzz::copy(data, size);
  UnitGraph* g = nullptr;
  if (ugraph_Load(qfuzz::heap(), bytes.get(), size, nullptr, &g) != 0) return 0;
  uint32_t ends = 0;
  ugraph_VisitWordEnds(g->root, [](UnitNode*, void* n) {
    ++*static_cast<uint32_t*>(n);
    return 0;
  }, &ends);
  if (ends != g->wordEnds) __builtin_trap();
  const std::vector<uint8_t> image = write(g);
  UnitGraph* again = nullptr;
  if (ugraph_Load(qfuzz::heap(), image.data(), image.size(), nullptr, &again) != 0) __builtin_trap();
  if (write(again) != image) __builtin_trap();
  UgMerged merged{};
  if (ugraph_Merge(again, bytes.get(), size, &merged) == 0) {
    if (merged.count != g->wordEnds) __builtin_trap();
    for (uint32_t i = 0; i < merged.count; ++i)
      if (!merged.nodes[i] || !(merged.nodes[i]->count & kUgWordEnd)) __builtin_trap();
    ugraph_FreeMerged(again, &merged);
    const std::vector<uint8_t> joined = write(again);
    UnitGraph* third = nullptr;
    if (ugraph_Load(qfuzz::heap(), joined.data(), joined.size(), nullptr, &third) != 0) __builtin_trap();
    ugraph_Destroy(third);
  }
  ugraph_Destroy(again);
  ugraph_Destroy(g);
  return 0;
}
