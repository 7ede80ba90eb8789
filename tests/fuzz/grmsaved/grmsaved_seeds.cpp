// Writes the saved-grammar fuzzer's seed corpus: grammar objects defined
// from rule descriptions and saved in their container, with and without a
// version chunk, and one of kind 1.
#include <string>

#include "recognizer/framework/binblock_layout.h"
#include "tests/fuzz/grmsaved/grmsaved_grammar.h"
#include "tests/fuzz/seed_files.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Defines one root rule from the description, saves the grammar object and writes the saved block
// as a seed file. Each step runs only while ok still holds, so the first failure skips the rest
// but still reaches the cleanup at the end.
bool write(const std::string& dir, const char* name, qtest::RuleDescription& d, bool kindOne = false) {
  EngineModeGrammar* o = fuzzsaved::storage();
  const Sapi5GrammarHeader header{kSapi5DescKind, u"seed"};
  bool ok = o && EngineModeGrammar_Con(o, nullptr, fuzzsaved::resource(), nullptr, fuzzsaved::parsers(),
                                       fuzzsaved::kDataVersion, nullptr, &header, 0, 0, nullptr, nullptr) == 0;
  // Any result that is not a failure passes here, while the constructor and the save must return
  // exactly 0.
  ok = ok && !grm::failed(o->grm.grmIface->DefineRule(o, nullptr, u"<R1>", d.desc(), kGrmRuleRoot));
  void* block = nullptr;
  uint32_t size = 0;
  ok = ok && o->grm.grmIface->SaveBinary(o, &block, &size) == 0;
  // The saved block is patched in place before it is written, so this seed holds an ordinary saved
  // grammar with just its kind word replaced.
  if (ok && kindOne) {
    // Chunk 1 follows the name table: the kind word is the first word of its payload.
    BinBlockReader reader;
    void* kind = nullptr;
    uint32_t kindSize = 0;
    ok = BinBlockReader_Con(&reader, block, size) == 0 &&
         BinBlockReader_FindChunk(&reader, kGrmSavedChunkKind, &kind, &kindSize) == 0;
    if (ok) binblock::store32(static_cast<unsigned char*>(kind), 1, false);
    BinBlockReader_Term(&reader);
  }
  ok = ok && fuzzseed::writeSeed(dir, name, block, size);
  heap_Free(qtest::objectHeap(), block);
  if (o) HeapObject__Delete(o);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (!fuzzseed::corpusFolder(argc, argv, &dir) || qtest::startObjects() != 0) return 1;
  qtest::RuleDescription tags;
  tags.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, 26, {1});
  tags.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 26);
  qtest::RuleDescription words;
  const uint32_t dial = words.word(u"dial", {{kSapi5PronBinary, "user"}});
  words.wordArc(dial, kSapi5ArcBegins, 1, {1, 2});
  // <R2> is only referred to: write defines <R1> and nothing else.
  words.ruleArc(words.ruleName(u"<R2>"), 0, {2});
  words.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcEnds, 7);
  qtest::RuleDescription empty;
  // The && chain stops at the first seed that fails, leaving the later ones unwritten. The tags
  // description serves twice, the second time with the kind word set to 1.
  const bool ok = write(dir, "tags.bin", tags) && write(dir, "revision.bin", words) &&
                  write(dir, "empty.bin", empty) && write(dir, "kind1.bin", tags, true);
  qtest::stopObjects();
  return ok ? 0 : 1;
}
