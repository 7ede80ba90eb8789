// Writes the binary grammar fuzzer's seed corpus: grammars defined through
// the rule text parser and archived by BnfParser in the form the reader
// takes, one with a root rule whose body is the grammar network and one with
// a rule that imports and exports itself.
#include <string>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "tests/fuzz/bnf/bnf_grammar.h"
#include "tests/fuzz/seed_files.h"
#include "tests/recognizer/grammar/rule_text_parser.h"
#include "tests/recognizer/object_heap.h"

namespace {

// `prepare` gives the grammar what the rule text cannot say before it is
// archived.
bool write(const std::string& dir, const char* name, const std::u16string& text, void (*prepare)(GrmHandle*)) {
  qtest::RuleTextParser rules{};
  BnfParser bnf{};
  GrmHandle* g = nullptr;
  bool ok = qtest::RuleTextParser_Con(&rules) == 0 && BnfParser_Con(&bnf, 0) == 0 &&
            fuzzbnf::open(&rules, text.data(), qtest::textBytes(text), kGrmNoCompile, &g) == 0;
  if (ok && prepare) prepare(g);
  uint32_t size = 0;
  ok = ok && GrmArchive(g, &bnf, nullptr, &size, 0) == 0;
  std::string bytes(size, '\0');
  ok = ok && GrmArchive(g, &bnf, bytes.data(), &size, 0) == 0;
  ok = ok && fuzzseed::writeSeed(dir, name, bytes.data(), size);
  if (g) {
    if (g->ruleCount && g->network == g->rules[0]->nodes) {
      g->network = nullptr;  // the rule's body goes with the rule
      g->networkCount = 0;
    }
    GrmClose(&g);
  }
  return ok;
}

// The first rule's body is the grammar network.
void bodyIsNetwork(GrmHandle* g) {
  if (!g->ruleCount) return;
  g->network = g->rules[0]->nodes;
  g->networkCount = g->rules[0]->nodeCount;
}

// The first rule imports and exports itself: the flags are refused but
// stay, and a context finds the import as its own exporting rule.
void importsAndExportsItself(GrmHandle* g) {
  if (g->ruleCount) GrmSetRuleFlags(g->rules[0], kGrmRuleExported);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (!fuzzseed::corpusFolder(argc, argv, &dir) || qtest::startObjects() != 0) return 1;
  const bool ok = write(dir, "empty.bin", u"", nullptr) && write(dir, "one.bin", u"1 <A> = x y", nullptr) &&
                  write(dir, "root.bin", u"1 <A> = x <B> | y:3; 18 <B> = {t} z | ", bodyIsNetwork) &&
                  write(dir, "loop.bin", u"3 <L> = a <L> | b; <M> = ~c <L>", nullptr) &&
                  write(dir, "import-and-export.bin", u"4 <x> = ; 1 <r2> = b <x>", importsAndExportsItself);
  qtest::stopObjects();
  return ok ? 0 : 1;
}
