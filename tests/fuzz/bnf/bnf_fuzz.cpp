// Restores arbitrary bytes as a binary grammar and, when they are accepted,
// archives the grammar again, restores the archive and requires the same
// bytes from it; then lists and clears its rules.
#include <vector>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "runtime/qx_heap.h"
#include "tests/fuzz/bnf/bnf_grammar.h"

namespace {

std::vector<uint8_t> archive(BnfParser* bnf, GrmHandle* g) {
  uint32_t size = 0;
  if (GrmArchive(g, bnf, nullptr, &size, 0) != 0) __builtin_trap();
  std::vector<uint8_t> bytes(size);
  if (GrmArchive(g, bnf, bytes.data(), &size, 0) != 0 || size != bytes.size()) __builtin_trap();
  return bytes;
}

void exercise(BnfParser* bnf, GrmHandle* g) {
  const std::vector<uint8_t> first = archive(bnf, g);
  GrmHandle* again = nullptr;
  if (fuzzbnf::open(bnf, first.data(), uint32_t(first.size()), kGrmNoCompile, &again) != 0) __builtin_trap();
  if (archive(bnf, again) != first) __builtin_trap();
  GrmClose(&again);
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
    OOC_INIT();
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
