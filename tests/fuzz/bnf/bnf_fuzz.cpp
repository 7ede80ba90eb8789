// Restores arbitrary bytes as a binary grammar and, when they are accepted,
// archives the grammar again, restores the archive and requires the same
// bytes from it; opens the archive once more with compilation and builds
// grammar contexts over it, plain and minimised; then lists and clears its
// rules.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "runtime/qx_heap.h"
#include "tests/fuzz/bnf/bnf_grammar.h"
#include "tests/recognizer/object_heap.h"

namespace {

std::vector<uint8_t> archive(BnfParser* bnf, GrmHandle* g) {
  uint32_t size = 0;
  if (GrmArchive(g, bnf, nullptr, &size, 0) != 0) __builtin_trap();
  std::vector<uint8_t> bytes(size);
  if (GrmArchive(g, bnf, bytes.data(), &size, 0) != 0 || size != bytes.size()) __builtin_trap();
  return bytes;
}

// The nodes that expanding a list of nodes could make: each reference
// counts as the referenced rule's body so expanded (a rule met again on the
// way as one node). Saturates at the limit.
constexpr uint64_t kExpansionLimit = 100000;
using Sizes = std::unordered_map<const GrmRule*, uint64_t>;

uint64_t expandedSize(GrmNode* const* nodes, uint32_t count, Sizes* sizes);

uint64_t expandedSize(const GrmRule* rule, Sizes* sizes) {
  const auto [at, added] = sizes->emplace(rule, 1);
  if (!added) return at->second;
  const uint64_t total = std::max<uint64_t>(expandedSize(rule->nodes, rule->nodeCount, sizes), 1);
  (*sizes)[rule] = total;
  return total;
}

uint64_t expandedSize(GrmNode* const* nodes, uint32_t count, Sizes* sizes) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < count && total < kExpansionLimit; ++i) {
    const GrmItem* item = nodes[i]->item;
    total += item->kind == kGrmItemRule ? expandedSize(reinterpret_cast<const GrmRule*>(item), sizes) : 1;
  }
  return std::min(total, kExpansionLimit);
}

// Grammars whose expansion would outgrow the fuzzer's memory are not
// compiled: copies of rules that refer to others twice double at each level.
bool smallEnough(const GrmHandle* g) {
  Sizes sizes;
  uint64_t total = expandedSize(g->network, g->networkCount, &sizes);
  for (uint32_t i = 0; i < g->ruleCount && total < kExpansionLimit; ++i) total += expandedSize(g->rules[i], &sizes);
  return total < kExpansionLimit;
}

// The archive opened with compilation, in contexts of its own.
void compileInContexts(BnfParser* bnf, const std::vector<uint8_t>& stored) {
  GrmHandle* g = nullptr;
  if (fuzzbnf::open(bnf, stored.data(), uint32_t(stored.size()), 0, &g) == 0) {
    for (uint32_t options : {0u, uint32_t(kGrmCtxMinimize)}) {
      GrmCtxHandle* c = nullptr;
      void* image = nullptr;
      if (GrmCtxCreate(fuzzbnf::resource(), 1, &g, 1, 0, options, nullptr, nullptr, &image, &c) == 0)
        GrmCtxDestroy(c);
    }
  }
  if (g) GrmClose(&g);
}

void exercise(BnfParser* bnf, GrmHandle* g) {
  const std::vector<uint8_t> first = archive(bnf, g);
  GrmHandle* again = nullptr;
  if (fuzzbnf::open(bnf, first.data(), uint32_t(first.size()), kGrmNoCompile, &again) != 0) __builtin_trap();
  if (archive(bnf, again) != first) __builtin_trap();
  GrmClose(&again);
  if (smallEnough(g)) compileInContexts(bnf, first);
  uint32_t size = 0, count = 0;
  GrmGetRuleNames(g, nullptr, 0, &size, &count);
  std::vector<uint8_t> names(size);
  GrmGetRuleNames(g, names.data(), 0, &size, &count);
  while (g->ruleCount && GrmClearRule(g, g->rules[0]->name) == 0) {
  }
  if (g->ruleCount) GrmDeleteRule(g, g->rules[g->ruleCount - 1]->name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BnfParser bnf = [] {
    qtest::startObjects();
    BnfParser p{};
    BnfParser_Con(&p, 0);
    return p;
  }();
  std::vector<uint8_t> bytes(data, data + size);
  GrmHandle* g = nullptr;
  const QxResult r =
      fuzzbnf::open(&bnf, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kGrmNoCompile, &g);
  if (r == 0) exercise(&bnf, g);
  if (g) GrmClose(&g);
  return 0;
}
