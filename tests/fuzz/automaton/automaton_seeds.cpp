// Writes the automaton fuzzer's seed corpus: automata of a few word sets in
// the writer's layouts.
#include <string>
#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "tests/fuzz/seed_files.h"
#include "tools/fixtures/automaton_writer.h"
#include "tests/recognizer/object_heap.h"

// Writes one automaton file per layout, all from the same seven words, into the folder taken from
// the command line. A failed start or write makes the exit code 1.
int main(int argc, char** argv) {
  std::string dir;
  if (!fuzzseed::corpusFolder(argc, argv, &dir) || qtest::startObjects() != 0) return 1;
  const std::vector<std::u16string> words = {u"a", u"ab", u"abc", u"b", u"one", u"two", u"three"};
  // Each of these differs from the defaults only in the fields set below, which makes plain.bin
  // the baseline.
  fixtures::AutomatonOptions aligned, direct, old, wide;
  aligned.shift = 3;
  direct.threshold = 0;
  old.version = 0x20000;
  wide.nodeWidth = 16;
  wide.countsWidth = 2;
  struct Seed {
    const char* name;
    fixtures::AutomatonOptions options;
  };
  bool ok = true;
  for (const Seed& s : {Seed{"plain.bin", {}}, Seed{"aligned.bin", aligned}, Seed{"direct.bin", direct},
                        Seed{"old.bin", old}, Seed{"wide.bin", wide}}) {
    const std::vector<uint8_t> block = fixtures::writeAutomaton(words, s.options);
    // After a failure no further file is written, though the remaining automata are still built.
    ok = ok && fuzzseed::writeSeed(dir, s.name, block.data(), block.size());
  }
  qtest::stopObjects();
  return ok ? 0 : 1;
}
