/*
 * Builds a small trained recognizer from synthesized tones. Each training recording goes through
 * toneFrames, which sets up a language object and a front end on the framework's heap, pushes the
 * samples through and returns the recorded frames. toneLanguage then cuts those frames up by the
 * known stretch lengths, pools them into five units and estimates a mixture for each, plus one
 * garbage model over the speech. The language data and the word list context are both made from
 * that one model set, vocabulary and provenance, so they agree with each other.
 */
#include "tests/tools/decode/command/tone_language.h"


#include "recognizer/api/lng_object.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"
#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tools/train/feature_matrix.h"
#include "tools/train/gmm.h"
#include "tools/train/scorer_scheme.h"

namespace decodetest {

namespace {

constexpr uint32_t kFrameShift = 160;
constexpr size_t kMargin = 8;  // frames left out next to every change of stretch

// Both toneFrames and the model set take their data from here, so the projection and priors stored
// with the models are those that produced the training frames.
fixtures::FrontEndData frontEnd() {
  fixtures::FrontEndData d = fixtures::withFeatureChunks();
  d.frameShift = kFrameShift;
  return d;
}

}  // namespace

// The front end's 25-byte frames of the audio, speech detection off.
std::vector<std::vector<uint8_t>> toneFrames(const std::vector<int16_t>& pcm) {
  fixtures::LangDataDesc d = fixtures::frontEndLangData(frontEnd(), "ENU tones");
  d.languageCode = "ENU";
  d.transcriptionKind = "Broad";
  const std::vector<uint8_t> block = fixtures::writeLangData(d);
  auto* lng = static_cast<LngObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(LngObject)));
  auto* fx = static_cast<FxObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(FxObject)));
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  fxtest::Recorder recorder(false, &log, &records);
  EXPECT_EQ(LngObject_Con(lng, nullptr, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size())), 0u);
  EXPECT_EQ(FxObject_Con(fx, nullptr, ResourceHandle{nullptr, 0}, 0, 6, lng), 0u);
  EXPECT_EQ(fx->sourceIface->Connect(fx, &recorder), 0u);
  const DataSinkMethods& sink = fx->sinkIface->sink;
  EXPECT_EQ(sink.Start(fx), 0u);
  uint32_t finished = 0, more = 0;
  // Only whole frames go in: up to 159 samples at the end are dropped. The size passed is in
  // bytes, hence 2 * 160 = 320.
  for (size_t at = 0; at + kFrameShift <= pcm.size() && !finished; at += kFrameShift) {
    FxEvent e{};
    EXPECT_EQ(sink.ProcessData(fx, pcm.data() + at, 2 * kFrameShift, &finished, &e, &more), 0u);
  }
  EXPECT_EQ(sink.Notify(fx, kFxNotifyEndOfData), 0u);
  // After the end of data the front end is called without input until it reports that it has
  // finished; the bound keeps a front end that never does from hanging the test.
  for (int i = 0; i < 1000 && !finished; ++i) {
    FxEvent e{};
    EXPECT_EQ(sink.ProcessData(fx, nullptr, 0, &finished, &e, &more), 0u);
  }
  // Taken down in reverse order: the recorder is a local and is disconnected first, and the front
  // end goes before the language object it was constructed with.
  fx->sourceIface->Disconnect(fx);
  HeapObject__Delete(fx);
  HeapObject__Delete(lng);
  return records;
}

ToneLanguage toneLanguage() {
  // Recordings of each order, each through a front end of its own as the
  // command hears every file afresh.
  const std::vector<std::vector<Stretch>> training = {
      {{kSilence, 0.5}, {kAlpha, 0.6}, {kSilence, 0.6}},
      {{kSilence, 0.4}, {kBravo, 0.6}, {kSilence, 0.6}},
      {{kSilence, 0.5}, {kAlpha, 0.5}, {kSilence, 0.4}, {kBravo, 0.5}, {kSilence, 0.6}},
      {{kSilence, 0.4}, {kBravo, 0.5}, {kSilence, 0.4}, {kAlpha, 0.5}, {kSilence, 0.6}},
  };
  constexpr size_t kDims = 24;
  // Frames of the silence, then of each word's two halves; all speech for the garbage.
  std::vector<train::FeatureMatrix> unit(5, train::FeatureMatrix(kDims));
  train::FeatureMatrix speech(kDims);
  uint32_t seed = 7;
  for (const std::vector<Stretch>& recording : training) {
    const std::vector<std::vector<uint8_t>> out = toneFrames(audio(recording, seed++));
    size_t first = 0;
    for (const Stretch& s : recording) {
      // Frames are counted from the nominal length: 0.5 s is 8000 samples, so 50 frames.
      const size_t count = size_t(s.seconds * 16000) / kFrameShift;
      const size_t halves = s.word == kSilence ? 1 : 2;
      for (size_t h = 0; h < halves; ++h) {
        const size_t from = first + h * count / halves, to = first + (h + 1) * count / halves;
        // Unit 0 is the silence; alpha (1) fills units 1 and 2, bravo (2) units 3 and 4.
        train::FeatureMatrix& into = unit[s.word == kSilence ? 0 : 2 * s.word - 1 + h];
        // The margin is added to f rather than taken from to, which is unsigned and would wrap in
        // a short stretch. A 30-frame half gives its frames 8 to 21.
        for (size_t f = from + kMargin; f + kMargin < to && f < out.size(); ++f) {
          float row[kDims];
          // Only the 24 features are copied; the flag byte behind them is no feature.
          for (size_t d = 0; d < kDims; ++d) row[d] = out[f][d];
          into.append(row);
          if (s.word != kSilence) speech.append(row);
        }
      }
      first += count;
    }
  }
  ToneLanguage t;
  // In the order of units 1 to 4; the silence, unit 0, has no name here but its states come first.
  t.models.phones = {"a", "e", "o", "u"};
  t.models.featureLength = kDims;
  t.models.frameShift = kFrameShift;
  t.models.projection = frontEnd().projection;
  t.models.priors = frontEnd().priors;
  // The hiss, normalised, spreads widely: the silence takes more components.
  for (size_t u = 0; u < unit.size(); ++u) {
    const train::Gmm g = train::estimateGmm(train::allFrames(unit[u]), train::scorerGmmOptions(u == 0 ? 8 : 2));
    // Every state of a unit gets the same mixture, as the frames are not divided further among
    // states.
    for (uint32_t k = 0; k < train::kStatesPerUnit; ++k) t.models.states.push_back(g);
  }
  t.models.garbage = train::estimateGarbageModel(train::allFrames(speech), 4);
  t.vocabulary = {{"alpha", {{"a", "e"}}}, {"bravo", {{"o", "u"}}}};
  const train::Provenance provenance{"ENU tones", "test", 1};
  t.block = fixtures::writeLangData(train::assembleLanguageData(t.models, t.vocabulary, provenance));
  t.wordList = train::wordListContext(t.models, t.vocabulary, provenance);
  return t;
}

}  // namespace decodetest
