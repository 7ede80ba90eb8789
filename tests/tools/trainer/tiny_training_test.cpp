// The whole training run made small: a handful of words synthesized with
// espeak-ng, trained through the recognizer's own front end into language
// data that the language object, the front end and the low-level
// recognizer take (with the garbage loop of its extra-event data attached),
// and other utterances of the same words recognized as those words, the
// loop not beating them. Also the pieces of the run that can be checked
// alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tools/train/espeak_phones.h"
#include "tools/train/language_data.h"
#include "tools/trainer/low_level_decode.h"
#include "tools/trainer/trainer.h"
#include "tools/trainer/word_errors.h"

namespace {

bool installed(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(EspeakPhones, MnemonicsBecomeOneNotationSymbolEach) {
  struct Case {
    const char* mnemonics;
    std::vector<std::vector<std::string>> words;
  };
  const Case cases[] = {
      {"z'i@roU 'oU", {{"z", "i&@", "r", "o&U"}, {"o&U"}}},
      {"w'0n t'u: Tr'i:", {{"w", "Q", "n"}, {"t", "u:"}, {"T", "r", "i:"}}},
      {"t[r'i: f'o@r f'aI2v_", {{"t", "r", "i:"}, {"f", "O:", "r"}, {"f", "a&I", "v"}}},
      {"k'ans@L kw'aI@t#3r-", {{"k", "a", "n", "s", "@", "l"}, {"k", "w", "a&I", "@", "t", "@:", "r"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mnemonics);
    const train::MappedWords m = train::mapEspeakPhonemes(c.mnemonics);
    EXPECT_EQ(m.words, c.words);
    EXPECT_TRUE(m.unknown.empty());
  }
  EXPECT_EQ(train::mapEspeakPhonemes("j'E*s").unknown, std::vector<std::string>{"*"});
  for (const std::string& p : train::espeakPhoneSet()) EXPECT_TRUE(train::isPhonemeSymbol(p)) << p;
  // Vowels and diphthongs apart from consonants and affricates.
  for (const char* v : {"@", "@:", "a&I", "e&@", "i:", "I", "o&U", "O&I", "Q", "u:", "U&@", "V", "A:", "E"})
    EXPECT_TRUE(train::isVowel(v)) << v;
  for (const char* c : {"p", "t&S", "d&Z", "T", "D", "S", "Z", "N", "h", "j", "w", "r", "l", "z"})
    EXPECT_FALSE(train::isVowel(c)) << c;
}

TEST(WordErrors, SubstitutionsDeletionsAndInsertionsApart) {
  struct Case {
    std::vector<std::string> ref, hyp;
    size_t s, d, i;
  };
  const Case cases[] = {
      {{"one", "two", "three"}, {"one", "two", "three"}, 0, 0, 0},
      {{"one", "two", "three"}, {"one", "four", "three"}, 1, 0, 0},
      {{"one", "two", "three"}, {"one", "three"}, 0, 1, 0},
      {{"one", "two"}, {"oh", "one", "two"}, 0, 0, 1},
      {{"one"}, {}, 0, 1, 0},
      {{}, {"yes"}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const trainer::WordErrors e = trainer::wordErrors(c.ref, c.hyp);
    EXPECT_EQ(e.words, c.ref.size());
    EXPECT_EQ(e.substitutions, c.s);
    EXPECT_EQ(e.deletions, c.d);
    EXPECT_EQ(e.insertions, c.i);
  }
}

class TinyTraining : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("espeak-ng") || !installed("sox") || !installed("python3")) {
      GTEST_SKIP() << "espeak-ng, sox or python3 is not installed (scripts/test.sh installs them)";
    }
  }
  std::string synthesize(const std::string& name, const std::string& args) {
    const std::string out = (dir.path() / name).string();
    const std::string command = "python3 " QOLM_SYNTHESIZE " --out '" + out + "' --jobs 4 " + args + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }
  struct Variant {
    std::vector<uint8_t> repeats = {};
    bool tree = false;
    bool warp = false;
    std::optional<uint32_t> noiseOption = std::nullopt;
  };
  void trainAndRecognize(const Variant& v);
  qtest::TempDir dir;
};

// Inner nodes of a tree.
size_t questionsOf(const fixtures::Tree& t) {
  return t.question < 0 ? 0 : 1 + questionsOf(*t.yes) + questionsOf(*t.no);
}

// Trains on a handful of words and recognizes other utterances of them;
// with `repeats`, every vowel state comes that often in a row, in the
// alignments and in the data's unit tables alike; with `tree`, one phone
// state is split in two by one question about its context; with `warp`,
// the speakers are normalised and the data carries the warp estimator's
// tables, which the front end then uses on every utterance it hears; with
// `noiseOption`, the front end adds comfort noise in training and in
// recognition alike.
void TinyTraining::trainAndRecognize(const Variant& v) {
  const std::vector<uint8_t>& repeats = v.repeats;
  const std::string vocabulary = dir.write("words.txt", "yes\nno\nstop\nleft\n").string();
  const std::string train =
      synthesize("train", "--count 60 --seed 3 --augment none --vocabulary '" + vocabulary + "'");
  const std::string test = synthesize("test", "--count 12 --seed 4 --augment none --vocabulary '" + vocabulary + "'");

  trainer::TrainerOptions o;
  o.vocabulary = {"yes", "no", "stop", "left"};
  o.components = {1, 2};
  o.passes = 2;
  o.garbageComponents = 4;
  o.threads = 2;
  o.seed = 3;
  o.referencePhoneComponents = 1;  // the reference: every phone state in one component
  o.referenceLead = 4;
  o.stateRepeats = repeats;
  o.repeatVowelsOnly = true;
  if (v.tree) {
    o.treeLeaves = 1;  // one leaf more than the trees' roots: below
    o.leafFrames = 20;
  }
  o.warp = v.warp;
  o.noiseOption = v.noiseOption;
  o.warpTables.codewords = 16;
  o.warpTables.centroids = 4;
  const trainer::Corpus corpus = trainer::readCorpus(train);
  size_t roots = 0;
  if (v.tree) {
    // Every state of every phone the corpus speaks has its tree.
    std::set<std::string> phones;
    for (const trainer::CorpusUtterance& u : corpus.utterances)
      for (const auto& w : train::mapEspeakPhonemes(u.phonemes).words) phones.insert(w.begin(), w.end());
    roots = train::kStatesPerUnit * phones.size();
    o.treeLeaves = roots + 1;
  }
  const trainer::TrainedLanguage t = trainer::trainLanguage(corpus, o);
  if (v.tree) {
    ASSERT_TRUE(t.models.tying.has_value());
    size_t questions = 0;
    for (const auto& phone : t.models.tying->trees)
      for (const auto& tree : phone) questions += questionsOf(*tree);
    EXPECT_EQ(questions, 1u);
    EXPECT_EQ(t.models.states.size(), train::kStatesPerUnit + roots + 1);
  } else {
    EXPECT_FALSE(t.models.tying.has_value());
  }
  if (v.warp) {
    ASSERT_TRUE(t.models.warp.has_value());
    EXPECT_EQ(t.models.warp->groups.size(), trainer::kWarpClasses);
    EXPECT_EQ(t.models.warp->fine.size(), 16u);
    for (const auto& g : t.models.warp->groups) {
      EXPECT_FALSE(g.entries.empty());
      for (const auto& e : g.entries) EXPECT_EQ(e.scores.size(), 16u + t.models.warp->centroids.size());
    }
  }
  EXPECT_EQ(t.models.noiseOption, v.noiseOption);
  EXPECT_EQ(t.leftOut, 0u);
  ASSERT_TRUE(t.models.reference.has_value());
  EXPECT_EQ(t.models.reference->components.size(), train::kStatesPerUnit * t.models.phones.size());
  ASSERT_EQ(t.vocabulary.size(), 4u);
  for (const auto& w : t.vocabulary) EXPECT_FALSE(w.prons.empty()) << w.text;
  if (repeats.empty()) {
    EXPECT_TRUE(t.models.stateRepeats.empty());
  } else {
    ASSERT_EQ(t.models.stateRepeats.size(), t.models.phones.size());
    for (size_t p = 0; p < t.models.phones.size(); ++p) {
      EXPECT_EQ(t.models.stateRepeats[p], train::isVowel(t.models.phones[p]) ? repeats : std::vector<uint8_t>{})
          << t.models.phones[p];
    }
  }

  const trainer::Corpus heard = trainer::readCorpus(test);
  const std::vector<trainer::Records> records = trainer::extractRecords(heard, t.block, trainer::kStreamFeatures, 2);
  trainer::LowLevelDecoder decoder(t.block, train::wordListContext(t.models, t.vocabulary, t.provenance));
  size_t right = 0;
  for (size_t u = 0; u < records.size(); ++u) {
    ASSERT_EQ(records[u].bytes, 25u);  // 24 feature bytes and the flag byte
    const trainer::Recognized r = decoder.recognize(records[u].data);
    right += r.words == heard.utterances[u].words && !r.loopBetter;
    EXPECT_GE(r.confidence, 0);
  }
  // Trained on 60 utterances, a word now and then may still go astray.
  EXPECT_GE(right, records.size() - 2) << right << " of " << records.size();
}

TEST_F(TinyTraining, RecognizesTheWordsItWasTrainedOn) { trainAndRecognize({}); }

TEST_F(TinyTraining, RecognizesThemWithTheVowelsStatesRepeated) { trainAndRecognize({.repeats = {2, 2, 2}}); }

TEST_F(TinyTraining, RecognizesThemWithATiedStateAndTheSpeakersWarped) { trainAndRecognize({.tree = true, .warp = true}); }

TEST_F(TinyTraining, RecognizesThemWithComfortNoiseInTheFrontEnd) { trainAndRecognize({.noiseOption = 1}); }

}  // namespace
