// Loads arbitrary bytes as a grammar graph image; an accepted graph answers
// successor questions, collects successors and saves an image of the size it
// announces, which loads again. The bytes are also merged into the loaded
// graph (accepted too, or refused with the graph as it was), and the merged
// graph saves an image that loads again.
#include "recognizer/engine/graph/grammar_graph.h"
#include "tests/fuzz/fuzz_heap.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = qfuzz::copy(data, size);
  GrammarGraph* g = nullptr;
  if (grgraph_Load(qfuzz::heap(), bytes.get(), size, &g) != 0) return 0;
  const uint32_t n = grgraph_NodeCount(g);
  std::vector<GrammarNode*> nodes;
  for (uint32_t i = 0; i < n && i < 64; ++i) nodes.push_back(grgraph_NodeAt(g, i));
  for (GrammarNode* from : nodes) {
    GrammarNode** list = nullptr;
    uint32_t count = 0;
    grgraph_CollectSuccessors(g, from, nodes.data(), uint32_t(nodes.size()), &list, &count);
  }
  GrammarNode** list = nullptr;
  uint32_t count = 0;
  grgraph_CollectSuccessors(g, nullptr, nodes.data(), uint32_t(nodes.size()), &list, &count);
  uint32_t saved = 0;
  grgraph_Save(g, nullptr, &saved);
  std::vector<uint8_t> image(saved);
  grgraph_Save(g, image.data(), &saved);
  if (saved != grgraph_ImageSize(g)) __builtin_trap();
  GrammarGraph* again = nullptr;
  if (grgraph_Load(qfuzz::heap(), image.data(), image.size(), &again) != 0) __builtin_trap();
  GrGraphMergeInfo info{};
  const uint32_t before = grgraph_NodeCount(again);
  const QxResult merged = grgraph_Merge(again, bytes.get(), size, &info);
  if (merged == 0 ? info.nodeCount != n || grgraph_NodeCount(again) != before + n
                  : grgraph_NodeCount(again) != before) {
    __builtin_trap();
  }
  std::vector<uint8_t> joined(grgraph_ImageSize(again));
  grgraph_WriteImage(again, joined.data());
  GrammarGraph* third = nullptr;
  if (grgraph_Load(qfuzz::heap(), joined.data(), joined.size(), &third) != 0) __builtin_trap();
  grgraph_Destroy(third);
  grgraph_Destroy(again);
  grgraph_Destroy(g);
  return 0;
}
