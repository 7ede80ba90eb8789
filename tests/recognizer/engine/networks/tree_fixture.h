#pragma once
// A recognizer instance with the network tests' language data attached, for
// building, saving and loading tree networks, and a readable rendering of a
// tree: label[children] for inner nodes, label:payload for leaves.
#include <list>
#include <string>
#include <vector>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "tests/recognizer/engine/networks/net_fixture.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace treetest {

class TreeTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    in.heap = heap;
    in.mode = kAsrModeTree;
    in.maxPathLength = 1;
    block = fixtures::writeLangData(nettest::language());
    in.langData = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(in.langData, nullptr);
    in.installedContext = &context;
  }
  void TearDown() override {
    asrspill_ReleaseNetworks(&in);
    langdata_Close(heap, in.langData);
    TosTest::TearDown();
  }
  static ContextImageAccessor accessorOf(std::vector<uint8_t>& image) {
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = image.data();
    return a;
  }
  // Builds the tree network of the image into the instance.
  uint32_t build(const fixtures::ContextImageDesc& d) {
    images.push_back(fixtures::writeContextImage(d));
    context.image = images.back().data();
    ContextImageAccessor a = accessorOf(images.back());
    return asrspill_BuildTreeNetwork(&in, &a, nullptr, 0);
  }
  const PrefixTree* tree() const { return in.treeNetwork ? in.treeNetwork->tree : nullptr; }
  // The label of a key in the installed tree's table, as text.
  std::string key(uint8_t left, uint8_t centre, uint8_t right, uint8_t position) const {
    uint16_t id = 0;
    if (seqtab_LookupKey(in.treeNetwork->table, UnitKey{left, centre, right, position}, &id) != 0) return "?";
    return std::to_string(id);
  }
  static std::string shapeOf(const PrefixTree* t, const void* node) {
    std::string s = std::to_string(prefixtree_Label(t, node));
    const uint32_t kids = prefixtree_ChildCount(t, node);
    if (kids == 0) return s + ":" + std::to_string(prefixtree_Payload(t, node));
    s += "[";
    for (uint32_t i = 0; i < kids; ++i) s.append(i ? " " : "").append(shapeOf(t, prefixtree_Child(t, node, i)));
    return s + "]";
  }
  std::string shape() const { return tree() ? shapeOf(tree(), prefixtree_Root(tree())) : "none"; }

  RecognizerInstance in{};
  CtxContextHandle context{nullptr, 1, nullptr, {}, 0};  // the installed context, for the fixed entries
  std::vector<uint8_t> block;
  std::list<std::vector<uint8_t>> images;
};

}  // namespace treetest
