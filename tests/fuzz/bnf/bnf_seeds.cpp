// Writes the binary grammar fuzzer's seed corpus: grammars defined through
// the rule text parser and archived by BnfParser in the form the reader
// takes, one with a root rule whose body is the grammar network.
#include <string>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "tests/fuzz/bnf/bnf_grammar.h"
#include "tests/fuzz/seed_files.h"
#include "tests/recognizer/grammar/rule_text_parser.h"

namespace {

bool write(const std::string& dir, const char* name, const std::u16string& text, bool bodyIsNetwork) {
  qtest::RuleTextParser rules{};
  BnfParser bnf{};
  GrmHandle* g = nullptr;
  bool ok = qtest::RuleTextParser_Con(&rules) == 0 && BnfParser_Con(&bnf, 0) == 0 &&
            fuzzbnf::open(&rules, text.data(), qtest::textBytes(text), kGrmNoCompile, &g) == 0;
  if (ok && bodyIsNetwork && g->ruleCount) {
    g->network = g->rules[0]->nodes;
    g->networkCount = g->rules[0]->nodeCount;
  }
  uint32_t size = 0;
  ok = ok && GrmArchive(g, &bnf, nullptr, &size, 0) == 0;
  std::string bytes(size, '\0');
  ok = ok && GrmArchive(g, &bnf, bytes.data(), &size, 0) == 0;
  ok = ok && fuzzseed::writeSeed(dir, name, bytes.data(), size);
  if (g) {
    g->network = nullptr;  // the rule's body goes with the rule
    g->networkCount = 0;
    GrmClose(&g);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (!fuzzseed::corpusFolder(argc, argv, &dir) || OOC_INIT() != 0) return 1;
  const bool ok = write(dir, "empty.bin", u"", false) && write(dir, "one.bin", u"1 <A> = x y", false) &&
                  write(dir, "root.bin", u"1 <A> = x <B> | y:3; 18 <B> = {t} z | ", true) &&
                  write(dir, "loop.bin", u"3 <L> = a <L> | b; <M> = ~c <L>", false);
  OOC_TERMINATE();
  return ok ? 0 : 1;
}
