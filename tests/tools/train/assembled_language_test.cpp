// The language data the trainer assembles drives the recognizer: a tiny
// model set estimated from synthetic frames around known means, its
// language data opened by the language object and the low-level
// recognizer, the demo's context descriptions compiled with the fixture
// writer, and utterances of those frames recognized as the right words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

#include "recognizer/api/lng_object.h"
#include "recognizer/framework/binblock.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tools/fixtures/description_reader.h"
#include "tools/train/demo_contexts.h"
#include "tools/train/hmm_chain.h"
#include "tools/train/language_data.h"
#include "tools/train/scorer_scheme.h"
#include "tests/recognizer/object_heap.h"

namespace {

constexpr uint32_t kDims = 4;
constexpr int kFramesPerState = 3;

const std::vector<train::VocabularyWord> kVocabulary = {
    {"one", {{"w", "V", "n"}}},
    {"two", {{"t", "u:"}}},
    {"six", {{"s", "I", "k", "s"}}},
    {"oh", {{"o:"}}},
    {"zero", {{"z", "I2", "r", "o:"}, {"z", "i:", "r", "o:"}}},
    {"yes", {{"j", "E", "s"}}},
    {"no", {{"n", "o:"}}},
};
const std::vector<std::string> kPhones = {"w", "V", "n", "t", "u:", "s", "I", "k", "o:", "z", "I2", "i:", "r", "j", "E"};

// State s's mean: the base-4 digits of s + 1 on a grid 50 steps apart, so
// no two states share one.
std::vector<double> meanOf(uint32_t s) {
  std::vector<double> m(kDims);
  for (uint32_t d = 0, v = s + 1; d < kDims; ++d, v /= 4) m[d] = 40 + 50 * (v % 4);
  return m;
}

// Frames near a state's mean, noise of 4 steps.
void appendFrames(train::FeatureMatrix& out, uint32_t state, int count, std::mt19937& rng) {
  std::normal_distribution<double> noise(0, 4);
  const std::vector<double> m = meanOf(state);
  for (int i = 0; i < count; ++i) {
    float row[kDims];
    for (uint32_t d = 0; d < kDims; ++d) row[d] = float(std::clamp(m[d] + noise(rng), 0.0, 255.0));
    out.append(row);
  }
}

// Every state (and the garbage) estimated from 40 frames around its mean.
train::ModelSet tinyModels() {
  train::ModelSet m;
  m.phones = kPhones;
  m.featureLength = kDims;
  std::mt19937 rng(20);
  train::FeatureMatrix speech(kDims);
  const uint32_t states = train::kStatesPerUnit * uint32_t(kPhones.size() + 1);
  for (uint32_t s = 0; s < states; ++s) {
    train::FeatureMatrix frames(kDims);
    appendFrames(frames, s, 40, rng);
    m.states.push_back(train::estimateGmm(train::allFrames(frames), train::scorerGmmOptions(1)));
    if (s >= train::kStatesPerUnit) {
      for (size_t f = 0; f < frames.frames(); f += 4) speech.append(frames, f);
    }
  }
  m.garbage = train::estimateGarbageModel(train::allFrames(speech), 8);
  return m;
}

const train::Provenance kProvenance{"ENU tiny", "1.51", 7};

// Caller frames of the states, `perState` each.
std::vector<uint8_t> callerFrames(const std::vector<uint32_t>& states, int perState = kFramesPerState) {
  std::mt19937 rng(99);
  train::FeatureMatrix frames(kDims);
  for (uint32_t s : states) appendFrames(frames, s, perState, rng);
  std::vector<uint8_t> out;
  for (size_t f = 0; f < frames.frames(); ++f) {
    for (uint32_t d = 0; d < kDims; ++d) out.push_back(uint8_t(std::lround(frames.row(f)[d])));
    out.push_back(0);
  }
  return out;
}

// Caller frames (features, flag byte) of silence, the words' first
// pronunciations and silence.
// The model states of a word's first pronunciation, each once.
std::vector<uint32_t> wordStates(const train::ModelSet& m, const std::string& w) {
  std::vector<uint32_t> states;
  const train::VocabularyWord word = train::pick(kVocabulary, {w})[0];
  for (const std::string& p : word.prons[0]) {
    const uint32_t first = train::kStatesPerUnit * train::unitOf(m, p);
    for (uint32_t k = 0; k < train::kStatesPerUnit; ++k) states.push_back(first + k);
  }
  return states;
}

std::vector<uint8_t> utterance(const train::ModelSet& m, const std::vector<std::string>& words,
                               int perState = kFramesPerState) {
  std::vector<uint32_t> states = {0, 1, 2};
  for (const std::string& w : words) {
    const std::vector<uint32_t> own = wordStates(m, w);
    states.insert(states.end(), own.begin(), own.end());
  }
  states.insert(states.end(), {0, 1, 2});
  return callerFrames(states, perState);
}

// The extra-event data of an assembled block (chunk 0xA00).
std::vector<uint8_t> loopChunk(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out;
  BinBlockReader reader;
  EXPECT_EQ(BinBlockReader_Con(&reader, block.data(), block.size()), 0u);
  void* payload = nullptr;
  uint32_t size = 0;
  if (BinBlockReader_FindChunk(&reader, 0xA00, &payload, &size) == 0 && payload) {
    out.assign(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
  }
  EXPECT_EQ(BinBlockReader_Term(&reader), 0u);
  return out;
}

// The end-to-end fixture's instance, heap and tear-down, over the
// assembled data in place of its own.
class AssembledLanguage : public asrtest::EngineTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    use(tinyModels());
  }
  void TearDown() override {
    ctxdata_DataDestroy(loop);
    asrtest::EngineTest::TearDown();
  }
  void use(const train::ModelSet& m) {
    models = m;
    assemble();
  }
  // The language data of `models`, with its extra-event data.
  void assemble() {
    ctxdata_DataDestroy(data);
    ctxdata_DataDestroy(loop);
    data = loop = nullptr;
    block = fixtures::writeLangData(train::assembleLanguageData(models, kVocabulary, kProvenance));
    ASSERT_EQ(ctxdata_DataCreate(heap, block.data(), &data), 0u);
    loopData = loopChunk(block);
    ASSERT_EQ(ctxdata_DataCreate(heap, loopData.data(), &loop), 0u);
  }
  // The best path's words, start, end and pauses left out.
  std::vector<std::string> recognizeWords(const train::ContextDescription& c, const std::vector<uint8_t>& frames,
                                     uint32_t secondPass) {
    std::vector<std::string> words;
    std::vector<uint8_t> image = fixtures::writeContextImage(fixtures::readContextDescription(c.text));
    if (context) context->inUse = 0;
    ctxdata_ContextDestroy(context);
    context = nullptr;
    EXPECT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), nullptr, &context), 0u);
    if (!context) return words;
    in = asrspill_Create(heap, &owner, this);
    EXPECT_NE(in, nullptr);
    if (!in) return words;
    EXPECT_EQ(asrspill_SetData(in, data), 0u);
    EXPECT_EQ(asrspill_SetData(in, loop), 0u);
    EXPECT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
    EXPECT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, int32_t(secondPass)), 0u);
    EXPECT_EQ(asrspill_Start(in), 0u);
    uint32_t flags = 0;
    EXPECT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    EXPECT_EQ(asrspill_EndOfData(in), 0u);
    LowLevelResult* r = nullptr;
    EXPECT_EQ(asrspill_GetResult(in, &r), 0u);
    loopBetter = r && r->flag == 3;
    if (r && r->hypothesisCount) {
      const AsrHypothesis& h = r->hypotheses[0];
      confidence = h.confidence;
      for (uint32_t i = 0; i < h.itemCount; ++i) {
        const uint32_t e = h.items[i].alternatives[0].word;
        EXPECT_LT(e, c.entryWords.size());
        if (e < c.entryWords.size() && !c.entryWords[e].empty()) words.push_back(c.entryWords[e]);
      }
    }
    if (r) asrspill_FreeResult(in, r);
    EXPECT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
    return words;
  }

  train::ModelSet models;
  std::vector<uint8_t> loopData;
  CtxDataHandle* loop = nullptr;
  int32_t confidence = -1;
  bool loopBetter = false;  // result flag 3: the extra-event loop beat the words
};

TEST_F(AssembledLanguage, DigitStringsAndWordListsComeBackAsTheirWords) {
  const auto digits = train::digitStringContext(models, train::pick(kVocabulary, {"one", "two", "six", "oh", "zero"}),
                                                kProvenance);
  const auto yesNo = train::wordListContext(models, train::pick(kVocabulary, {"yes", "no"}), kProvenance);
  struct Case {
    const train::ContextDescription* context;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {&digits, {"six"}},
      {&digits, {"one", "two", "oh", "six"}},
      {&digits, {"zero", "zero", "one"}},
      {&yesNo, {"yes"}},
      {&yesNo, {"no"}},
  };
  for (uint32_t secondPass : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.words) + " second pass " + std::to_string(secondPass));
      EXPECT_EQ(recognizeWords(*c.context, utterance(models, c.words), secondPass), c.words);
      EXPECT_GE(confidence, 0);
      EXPECT_LE(confidence, 10000);
    }
  }
}

// The tiny models with three states tied by their context: "s" before a
// front vowel, "k" after one and "o:" at the start of a word each have a
// state of their own, with frames of their own (means past the others').
train::ModelSet tiedModels() {
  train::ModelSet m = tinyModels();
  train::ContextTying& t = m.tying.emplace();
  t.questions = train::contextQuestions(kPhones, {{"front vowel", {"I", "I2", "i:", "E"}}});
  std::mt19937 rng(21);
  for (size_t p = 0; p < kPhones.size(); ++p) {
    t.trees.emplace_back();
    for (uint32_t k = 0; k < train::kStatesPerUnit; ++k)
      t.trees.back().push_back(fixtures::leaf(uint16_t(train::kStatesPerUnit * (p + 1) + k)));
  }
  const auto tie = [&](const char* phone, uint32_t k, uint16_t question, int8_t offset) {
    const uint16_t state = uint16_t(m.states.size());
    train::FeatureMatrix frames(kDims);
    appendFrames(frames, state, 40, rng);
    m.states.push_back(train::estimateGmm(train::allFrames(frames), train::scorerGmmOptions(1)));
    auto& tree = t.trees[train::unitOf(m, phone) - 1][k];
    tree = fixtures::ask(question, offset, fixtures::leaf(state), tree);
  };
  tie("s", 1, 0, 1);
  tie("k", 0, 0, -1);
  tie("o:", 2, t.questions.wordStart(), 0);
  return m;
}

// The model states of a word's first pronunciation as the trainer ties them.
std::vector<uint32_t> tiedWordStates(const train::ModelSet& m, const std::string& w) {
  const train::VocabularyWord word = train::pick(kVocabulary, {w})[0];
  std::vector<uint32_t> phones;
  for (const std::string& p : word.prons[0]) phones.push_back(train::unitOf(m, p) - 1u);
  const std::vector<train::PhoneContext> contexts = train::wordContexts(m.phones.size(), phones);
  std::vector<uint32_t> states;
  for (size_t i = 0; i < phones.size(); ++i) {
    for (uint32_t k = 0; k < train::kStatesPerUnit; ++k)
      states.push_back(train::leafOf(*m.tying->trees[phones[i]][k], contexts[i], m.tying->questions));
  }
  return states;
}

TEST_F(AssembledLanguage, TiedStatesAreTheOnesTheDecodersWalkInEachContext) {
  use(tiedModels());
  // "six" takes both tied states of "s" and "k" (s I k s: only the first "s"
  // comes before a front vowel), "oh" the tied "o:" and "zero" the other.
  EXPECT_EQ(tiedWordStates(models, "six")[1], models.states.size() - 3);
  EXPECT_EQ(tiedWordStates(models, "six")[6], models.states.size() - 2);
  EXPECT_EQ(tiedWordStates(models, "oh")[2], models.states.size() - 1);
  EXPECT_NE(tiedWordStates(models, "zero")[11], models.states.size() - 1);
  const auto digits = train::digitStringContext(models, train::pick(kVocabulary, {"one", "two", "six", "oh", "zero"}),
                                                kProvenance);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"six", "oh", "six"}, {"zero", "one"}, {"oh", "zero", "two"}}) {
    std::vector<uint32_t> states = {0, 1, 2};
    for (const std::string& w : words) {
      const std::vector<uint32_t> own = tiedWordStates(models, w);
      states.insert(states.end(), own.begin(), own.end());
    }
    states.insert(states.end(), {0, 1, 2});
    for (uint32_t secondPass : {0u, 1u}) {
      SCOPED_TRACE(testing::PrintToString(words) + " second pass " + std::to_string(secondPass));
      EXPECT_EQ(recognizeWords(digits, callerFrames(states), secondPass), words);
    }
  }
}

TEST_F(AssembledLanguage, RepeatedStatesAreAMinimumDurationTheDecodersKeep) {
  // "two oh six" with 3 frames a state, but 2 for the "oh".
  std::vector<uint32_t> head = {0, 1, 2}, tail = wordStates(models, "six");
  const std::vector<uint32_t> two = wordStates(models, "two");
  head.insert(head.end(), two.begin(), two.end());
  tail.insert(tail.end(), {0, 1, 2});
  std::vector<uint8_t> frames = callerFrames(head, 3);
  for (const auto& part : {callerFrames(wordStates(models, "oh"), 2), callerFrames(tail, 3)})
    frames.insert(frames.end(), part.begin(), part.end());
  const std::vector<std::string> words = {"one", "two", "six", "oh"};
  struct Case {
    uint8_t repeat;
    std::vector<std::string> heard;
  };
  // Every phone state once: the "oh" is heard. Three times in a row: a
  // phone takes 9 frames at least, and the 6 of the "oh" are too few.
  const Case cases[] = {{1, {"two", "oh", "six"}}, {3, {"two", "six"}}};
  for (const Case& c : cases) {
    train::ModelSet m = tinyModels();
    m.stateRepeats.assign(kPhones.size(), std::vector<uint8_t>(train::kStatesPerUnit, c.repeat));
    use(m);
    const auto digits = train::digitStringContext(models, train::pick(kVocabulary, words), kProvenance);
    for (uint32_t secondPass : {0u, 1u}) {
      SCOPED_TRACE("repeat " + std::to_string(c.repeat) + ", second pass " + std::to_string(secondPass));
      EXPECT_EQ(recognizeWords(digits, frames, secondPass), c.heard);
      EXPECT_EQ(recognizeWords(digits, utterance(models, {"two", "oh", "six"}, 3), secondPass),
                (std::vector<std::string>{"two", "oh", "six"}));
    }
  }
}

TEST_F(AssembledLanguage, APauseBetweenDigitsIsNoWord) {
  const auto digits = train::digitStringContext(models, train::pick(kVocabulary, {"one", "two", "six"}), kProvenance);
  std::vector<uint8_t> frames = utterance(models, {"one"});
  const std::vector<uint8_t> two = utterance(models, {"two"});
  frames.insert(frames.end(), two.begin(), two.end());  // one, silence, two
  EXPECT_EQ(recognizeWords(digits, frames, 0), (std::vector<std::string>{"one", "two"}));
}

TEST_F(AssembledLanguage, APhoneLoopBeatsWordsOutsideTheGrammarOnly) {
  // Digits heard as digits fit the words; "yes" forced onto digits fits a
  // loop of phones far better. The loop passes through the garbage state
  // between its chains, over the phones' own states or states of its own.
  const auto digits = train::digitStringContext(models, train::pick(kVocabulary, {"one", "two", "six", "oh"}),
                                                kProvenance);
  for (bool ownStates : {false, true}) {
    SCOPED_TRACE(ownStates ? "states of its own" : "the phones' states");
    models.phoneLoop = true;
    models.loopEntryCost = 100;
    models.loopStates.clear();
    if (ownStates) models.loopStates.assign(models.states.begin() + train::kStatesPerUnit, models.states.end());
    assemble();
    for (uint32_t secondPass : {0u, 1u}) {
      EXPECT_EQ(recognizeWords(digits, utterance(models, {"two", "six"}), secondPass),
                (std::vector<std::string>{"two", "six"}));
      EXPECT_FALSE(loopBetter);
      recognizeWords(digits, utterance(models, {"yes"}), secondPass);
      EXPECT_TRUE(loopBetter);
    }
    // The loop scores its own states: silences there fit no speech.
    if (ownStates) {
      std::fill(models.loopStates.begin(), models.loopStates.end(), models.states[1]);
      assemble();
      recognizeWords(digits, utterance(models, {"yes"}), 0);
      EXPECT_FALSE(loopBetter);
    }
    // The garbage loop alone does not beat the digits "yes" is forced onto.
    models.phoneLoop = false;
    models.loopStates.clear();
    assemble();
    recognizeWords(digits, utterance(models, {"yes"}), 0);
    EXPECT_FALSE(loopBetter);
  }
}

TEST_F(AssembledLanguage, TheDemoContextsSplitTheVocabularyFile) {
  const std::vector<std::string> names = train::vocabularyNames(
      "# digits, yes and no, commands\r\nzero\noh\tO\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\n"
      "\nyes\nno\nstop\ngo\n");
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names[1], "oh");
  // Two phones of its own for every name.
  std::vector<train::VocabularyWord> vocabulary;
  for (size_t i = 0; i < names.size(); ++i)
    vocabulary.push_back({names[i], {{kPhones[i % kPhones.size()], kPhones[(7 * i + 3) % kPhones.size()]}}});
  const train::DemoContexts c = train::demoContexts(models, vocabulary, names, kProvenance);
  EXPECT_EQ(c.digits.entryWords.size(), 14u);
  EXPECT_EQ(c.yesNo.entryWords, (std::vector<std::string>{"", "", "yes", "no"}));
  EXPECT_EQ(c.commands.entryWords, (std::vector<std::string>{"", "", "stop", "go"}));
  // "go": silence, its two phones, silence.
  std::vector<uint32_t> states = {0, 1, 2};
  for (const std::string& p : vocabulary[14].prons[0]) {
    for (uint32_t k = 0; k < train::kStatesPerUnit; ++k) states.push_back(train::kStatesPerUnit * train::unitOf(models, p) + k);
  }
  states.insert(states.end(), {0, 1, 2});
  EXPECT_EQ(recognizeWords(c.commands, callerFrames(states), 1), (std::vector<std::string>{"go"}));
  // A digit the pronunciations lack.
  EXPECT_THROW(train::demoContexts(models, {vocabulary.begin() + 1, vocabulary.end()}, names, kProvenance),
               std::invalid_argument);
}

class AssembledLanguageObject : public qtest::FrameworkTest {
 protected:
  // The language object over the models' assembled file (null, and a
  // failure, when it refuses the file); the file lives as long as the test.
  LngObject* construct(const train::ModelSet& m) {
    block_ = fixtures::writeLangData(train::assembleLanguageData(m, kVocabulary, kProvenance));
    auto* o = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    if (o == nullptr || LngObject_Con(o, nullptr, ResourceHandle{nullptr, 0}, block_.data(), uint32_t(block_.size())) != 0) {
      ADD_FAILURE() << "the language object refused the file";
      return nullptr;
    }
    return o;
  }

  // The model states the language data expands one unit into.
  static std::vector<uint32_t> expanded(const LngObject* o, uint8_t unit) {
    uint16_t out[16] = {};
    uint32_t count = 0;
    o->langData->slots.expandBytes(o->langData, &unit, 1, 3, out, &count);
    return std::vector<uint32_t>(out, out + count);
  }

 private:
  std::vector<uint8_t> block_;
};

TEST_F(AssembledLanguageObject, TheLanguageObjectTakesTheFile) {
  const std::vector<uint8_t> block =
      fixtures::writeLangData(train::assembleLanguageData(tinyModels(), kVocabulary, kProvenance));
  auto* o = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
  ASSERT_NE(o, nullptr);
  int owner = 0;
  ASSERT_EQ(LngObject_Con(o, &owner, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size())), 0u);
  EXPECT_STREQ(o->languageName, "ENU tiny; espeak-ng 1.51; seed 7");
  EXPECT_EQ(std::u16string(o->languageCode), u"ENU");
  EXPECT_EQ(o->rateCode, 16u);
  EXPECT_EQ(o->frameShift, 192u);  // the front end's 12 ms frames
  EXPECT_EQ(o->transcriptionKind, uint32_t(kLngTranscriptionBroad));
  EXPECT_NE(o->dictionary, nullptr);
  ASSERT_NE(o->phonemeSymbols, nullptr);
  // Unit 0 the silence, the phones, the garbage last.
  EXPECT_STREQ(reinterpret_cast<const char*>(o->phonemeSymbols), "#");
  EXPECT_STREQ(reinterpret_cast<const char*>(o->phonemeSymbols) + 8 * (kPhones.size() + 1), ".");
  const LangDataSlots& s = o->langData->slots;
  const uint32_t garbage = train::garbageState(tinyModels());
  EXPECT_EQ(s.stateCount(o->langData), garbage + 1);
  for (int w = 5; w <= 8; ++w) EXPECT_EQ(s.inventoryWord[w](o->langData), garbage);  // words 6-9
  // Word 10, the silence marker: no word end carries state 0 (the first
  // pass's ends carry the garbage entry, the second pass's a pronunciation's
  // last state), so no element counts as a pause. The silence's last state
  // would also mark the start and the end, whose frames the utterance
  // confidence already sets apart.
  EXPECT_EQ(s.inventoryWord10(o->langData), 0u);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
  // The extra-event data a recognizer object needs: a garbage loop the
  // recognizer's context data takes.
  BinBlockReader reader;
  ASSERT_EQ(BinBlockReader_Con(&reader, block.data(), block.size()), 0u);
  void* loop = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(BinBlockReader_FindChunk(&reader, 0xA00, &loop, &size), 0u);
  EXPECT_GE(size, 48u);
  EXPECT_EQ(BinBlockReader_Term(&reader), 0u);
}

// The models' noise option is chunk 0x220, which the language object hands
// the front end as the spectrum's noise mode (the word plus one); without
// it the chunk is absent and the mode is 0, no comfort noise.
TEST_F(AssembledLanguageObject, TheNoiseOptionBecomesTheFrontEndsNoiseMode) {
  for (const std::optional<uint32_t> option : {std::optional<uint32_t>{}, std::optional<uint32_t>{1u},
                                               std::optional<uint32_t>{2u}}) {
    train::ModelSet m = tinyModels();
    m.noiseOption = option;
    LngObject* o = construct(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->noiseOption, option ? *option + 1 : 0u);
    EXPECT_EQ(HeapObject__Delete(o), 0u);
  }
}

TEST_F(AssembledLanguageObject, AReferenceStateOfItsOwnFollowsTheGarbageStateAndLeadsTheOthers) {
  // With a lead, a copy of the reference that pays it stands in for the
  // frames beside the path's first and last elements (word 9).
  train::ModelSet m = tinyModels();
  m.reference = m.garbage;
  m.reference->components.resize(1);
  m.referenceLead = 5;
  LngObject* o = construct(m);
  ASSERT_NE(o, nullptr);
  const LangDataSlots& s = o->langData->slots;
  const uint32_t garbage = train::garbageState(m);
  EXPECT_EQ(train::referenceState(m), garbage + 1);
  EXPECT_EQ(train::boundaryReferenceState(m), garbage + 2);
  EXPECT_EQ(s.stateCount(o->langData), garbage + 3);
  EXPECT_EQ(s.inventoryWord[5](o->langData), garbage);  // word 6, the garbage entry
  for (int w = 6; w <= 7; ++w) EXPECT_EQ(s.inventoryWord[w](o->langData), garbage + 1);  // words 7 and 8
  EXPECT_EQ(s.inventoryWord[8](o->langData), garbage + 2);  // word 9
  // Every entry but the reference's pays the lead (the flag word's offset bits).
  const uint16_t* flags = s.entryFlagWords(o->langData);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags[0], 5u << 2);
  EXPECT_EQ(flags[garbage], 5u << 2);
  EXPECT_EQ(flags[garbage + 1], 0u);
  EXPECT_EQ(flags[garbage + 2], 5u << 2);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

TEST_F(AssembledLanguageObject, TheUnitTablesExpandEveryPhoneAsTheTrainersChainLaysItOut) {
  // What the decoders are given for a phone and what the trainer aligned
  // it with are the same state sequence, repeats included.
  train::ModelSet m = tinyModels();
  m.stateRepeats = {{2, 3, 1}, {1, 2}, {}, {3, 3, 3}};  // phones 4 on: once each
  // The phone loop's own units repeat their states as the phones they stand for.
  m.phoneLoop = true;
  m.loopStates.assign(m.states.begin() + train::kStatesPerUnit, m.states.end());
  LngObject* o = construct(m);
  ASSERT_NE(o, nullptr);
  train::PhoneChainLayout layout;
  layout.repeats = m.stateRepeats;
  for (uint32_t p = 0; p < kPhones.size(); ++p) {
    SCOPED_TRACE(kPhones[p]);
    const uint8_t unit = uint8_t(train::unitOf(m, kPhones[p]));
    const train::Chain chain = train::phoneChain({{p}}, layout);  // silence, the phone, silence
    ASSERT_EQ(chain.units.size(), 3u);
    EXPECT_EQ(expanded(o, unit), chain.units[1].states);
    std::vector<uint32_t> own;
    for (uint32_t state : chain.units[1].states) own.push_back(state - unit * 3 + train::firstLoopState(m) + 3 * p);
    EXPECT_EQ(expanded(o, uint8_t(kPhones.size() + 2 + p)), own);
  }
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

TEST_F(AssembledLanguageObject, TheTreesExpandEveryPronunciationAsTheTrainerTiedIt) {
  // The whole word with the word-edge flags, as the networks expand a
  // pronunciation: inside it the neighbours, beyond its edges the pad.
  train::ModelSet m = tiedModels();
  m.stateRepeats.assign(kPhones.size(), {1, 2, 1});
  LngObject* o = construct(m);
  ASSERT_NE(o, nullptr);
  for (const train::VocabularyWord& w : kVocabulary) {
    SCOPED_TRACE(w.text);
    std::vector<uint8_t> units;
    for (const std::string& p : w.prons[0]) units.push_back(uint8_t(train::unitOf(m, p)));
    uint16_t out[64] = {};
    uint32_t count = 0;
    o->langData->slots.expandBytes(o->langData, units.data(), uint32_t(units.size()), 3, out, &count);
    std::vector<uint32_t> expected;
    const std::vector<uint32_t> tied = tiedWordStates(m, w.text);
    for (size_t i = 0; i < tied.size(); ++i) expected.insert(expected.end(), i % 3 == 1 ? 2 : 1, train::fileState(m, tied[i]));
    EXPECT_EQ(std::vector<uint32_t>(out, out + count), expected);
  }
  // Without the phone loop, every phone state is one the scorer scores only
  // when the search asks for it: after the garbage entry, in no entry.
  const LangData* ld = o->langData;
  EXPECT_EQ(ld->slots.inventoryWord[5](ld), train::garbageState(m));
  EXPECT_EQ(train::garbageState(m), train::kStatesPerUnit);
  EXPECT_EQ(ld->slots.inventoryWord[2](ld), train::kStatesPerUnit + 1u);  // entries: the silence and the garbage
  EXPECT_EQ(ld->slots.inventoryWord[4](ld), m.states.size() - train::kStatesPerUnit);  // and no entry
  EXPECT_EQ(HeapObject__Delete(o), 0u);
  // With it, the leaves the loop walks are entries, the others not.
  m.phoneLoop = true;
  const uint16_t garbage = train::garbageState(m);
  EXPECT_GT(garbage, train::kStatesPerUnit);
  EXPECT_LT(garbage, m.states.size());
  for (uint32_t s = 0; s < m.states.size(); ++s) EXPECT_NE(train::fileState(m, s), garbage);
  // A leaf that names no phone state, or a question the set does not hold, is refused.
  m.tying->trees[0][0] = fixtures::leaf(uint16_t(m.states.size()));
  EXPECT_THROW(train::assembleLanguageData(m, kVocabulary, kProvenance), std::invalid_argument);
  m.tying->trees[0][0] = fixtures::ask(int(m.tying->questions.count()), 0, fixtures::leaf(3), fixtures::leaf(4));
  EXPECT_THROW(train::assembleLanguageData(m, kVocabulary, kProvenance), std::invalid_argument);
}

TEST_F(AssembledLanguageObject, TheLoopsRepeatsGiveItsPhoneChainsUnitsOfTheirOwn) {
  // The grammar's phones keep their minimum durations while the loop's
  // chains over the same states (or the loop's own) repeat as the loop's
  // repeats say.
  struct Case {
    const char* what;
    bool ownStates;
    std::vector<uint8_t> loopRepeats;
  };
  const Case cases[] = {
      {"the phones' states, once each", false, {1, 1, 1}},
      {"the phones' states, other repeats", false, {1, 3, 2}},
      {"the loop's own states, once each", true, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    train::ModelSet m = tinyModels();
    m.stateRepeats.assign(kPhones.size(), {2, 2, 2});
    m.phoneLoop = true;
    m.loopRepeats = c.loopRepeats;
    if (c.ownStates) m.loopStates.assign(m.states.begin() + train::kStatesPerUnit, m.states.end());
    LngObject* o = construct(m);
    ASSERT_NE(o, nullptr);
    for (uint32_t p = 0; p < kPhones.size(); ++p) {
      SCOPED_TRACE(kPhones[p]);
      const std::vector<uint32_t> phone = expanded(o, uint8_t(train::unitOf(m, kPhones[p])));
      ASSERT_EQ(phone.size(), 6u);  // every state twice
      std::vector<uint32_t> expected;
      for (uint32_t k = 0; k < train::kStatesPerUnit; ++k) {
        const uint32_t state = c.ownStates ? train::firstLoopState(m) + 3 * p + k : phone[2 * k];
        expected.insert(expected.end(), c.loopRepeats[k], state);
      }
      EXPECT_EQ(expanded(o, uint8_t(kPhones.size() + 2 + p)), expected);
    }
    EXPECT_EQ(HeapObject__Delete(o), 0u);
  }
}

TEST(AssembledLanguageCheck, RefusesWhatTheNotationOrTheModelsCannotHold) {
  const train::ModelSet good = tinyModels();
  EXPECT_TRUE(train::isPhonemeSymbol("u:"));
  EXPECT_TRUE(train::isPhonemeSymbol("I@") == false);  // "@" starts a symbol of its own
  // "&" joins two symbols into one token; it needs a symbol on each side.
  EXPECT_TRUE(train::isPhonemeSymbol("a&I"));
  EXPECT_TRUE(train::isPhonemeSymbol("t&S:"));
  EXPECT_FALSE(train::isPhonemeSymbol("a&"));
  EXPECT_FALSE(train::isPhonemeSymbol("&I"));
  EXPECT_FALSE(train::isPhonemeSymbol("a&&I"));
  struct Case {
    const char* what;
    std::function<void(train::ModelSet&, std::vector<train::VocabularyWord>&)> spoil;
  };
  const Case cases[] = {
      {"a two-symbol phone", [](auto& m, auto&) { m.phones[0] = "aI"; }},
      {"the silence's symbol", [](auto& m, auto&) { m.phones[0] = "#"; }},
      {"a state short", [](auto& m, auto&) { m.states.pop_back(); }},
      {"a mixture of another length", [](auto& m, auto&) { m.states[4].components[0].mean.pop_back(); }},
      {"no garbage model", [](auto& m, auto&) { m.garbage = {}; }},
      {"an empty reference state", [](auto& m, auto&) { m.reference = train::Gmm{}; }},
      {"a reference state of more components than the scorer counts",
       [](auto& m, auto&) {
         m.reference = m.garbage;
         m.reference->components.resize(train::kMaxStateComponents + 1, m.garbage.components[0]);
       }},
      {"a negative loop entry cost, which the loop's unsigned total turns into a loss",
       [](auto& m, auto&) { m.loopEntryCost = -1; }},
      {"loop states without the phone loop",
       [](auto& m, auto&) { m.loopStates.assign(m.states.begin() + 3, m.states.end()); }},
      {"loop states short of three a phone",
       [](auto& m, auto&) {
         m.phoneLoop = true;
         m.loopStates.assign(m.states.begin() + 4, m.states.end());
       }},
      {"loop repeats without the phone loop", [](auto& m, auto&) { m.loopRepeats = {1, 1, 1}; }},
      {"loop repeats of two states",
       [](auto& m, auto&) {
         m.phoneLoop = true;
         m.loopRepeats = {1, 1};
       }},
      {"a loop state repeated no time or four times",
       [](auto& m, auto&) {
         m.phoneLoop = true;
         m.loopRepeats = {1, 0, 4};
       }},
      {"an unknown phone", [](auto&, auto& v) { v[0].prons[0].push_back("x"); }},
      {"no pronunciation", [](auto&, auto& v) { v[0].prons.clear(); }},
      {"a state repeated no time", [](auto& m, auto&) { m.stateRepeats = {{1, 0, 1}}; }},
      {"a state repeated more than three times", [](auto& m, auto&) { m.stateRepeats = {{1, 4, 1}}; }},
      {"repeats of a fourth state", [](auto& m, auto&) { m.stateRepeats = {{1, 1, 1, 1}}; }},
      {"repeats of more phones than there are",
       [](auto& m, auto&) { m.stateRepeats.assign(m.phones.size() + 1, {2, 2, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    train::ModelSet m = good;
    std::vector<train::VocabularyWord> v = kVocabulary;
    c.spoil(m, v);
    EXPECT_THROW(train::assembleLanguageData(m, v, kProvenance), std::invalid_argument);
  }
}

}  // namespace
