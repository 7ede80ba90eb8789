#include "tools/decode/decoder.h"

#include <stdexcept>

#include "tools/decode/audio_feed.h"
#include "tools/decode/lead_in.h"
#include "tools/decode/recognition_road.h"

namespace decode {

struct Decoder::Parts {
  Parts(const std::vector<uint8_t>& language, const std::vector<uint8_t>& image,
        const std::vector<RecognizerParam>& params, const std::vector<std::string>& entryWords)
      : road(language, image, params, entryWords) {}
  RecognitionRoad road;
};

Decoder::Decoder(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                 const std::vector<RecognizerParam>& params, const std::vector<std::string>& entryWords)
    : parts_(std::make_unique<Parts>(language, contextImage, params, entryWords)) {}

Decoder::~Decoder() = default;

namespace {

// Runs the samples through the road's front end; "" or what failed.
std::string feed(FrontEnd* fe, const std::vector<int16_t>& samples) {
  const AudioFeed fed = feedAudio(fe, samples.data(), samples.size());
  if (!fed.status) return "";
  fe->audioIface->Break(fe);
  return std::string(fed.stage) + " failed (" + hexWord(fed.status) + ")";
}

// One pass of the recognizer over the samples, from the state before the
// first file (the front end keeps its frequency warp).
Recognition pass(RecognitionRoad& road, const std::vector<int16_t>& samples, bool* speech) {
  Recognition out;
  *speech = false;
  out.error = road.restart();
  if (out.error.empty()) out.error = feed(road.frontEnd(), samples);
  if (!out.error.empty()) return out;
  const RecognitionRoad::Heard h = road.heard();
  if (!h.error.empty()) {
    out.error = h.error;
    return out;
  }
  *speech = h.any;
  out.ok = true;
  out.words = h.words;
  out.confidence = h.confidence;
  out.loopBetter = h.loopBetter;
  return out;
}

}  // namespace

// The file between a lead-in and a tail of its own background (lead_in.h).
// With language data that has the warp estimator's tables the front end
// first hears it alone, from its state as set up (no warp of an earlier
// file), and its reset lets the estimator choose the speaker's warp; the
// restore without data each pass begins with keeps that warp. A file in
// which the end-pointer found no speech is heard once more with
// begin-of-speech detection off, which cannot change within a run.
Recognition Decoder::recognize(const std::vector<int16_t>& samples) {
  RecognitionRoad& road = parts_->road;
  const std::vector<int16_t> heard = withLeadInAndTail(samples);
  Recognition out;
  out.error = road.restoreSetUp();
  if (out.error.empty() && road.estimatesWarp()) {
    out.error = road.listenOnly(true);
    if (out.error.empty()) out.error = feed(road.frontEnd(), heard);
    const std::string back = road.listenOnly(false);
    if (out.error.empty()) out.error = back;
    if (out.error.empty()) out.error = road.chooseWarp();
    if (!out.error.empty()) out.error = "the warp's front-end pass: " + out.error;
  }
  if (!out.error.empty()) return out;
  bool speech = false;
  out = pass(road, heard, &speech);
  if (!out.ok || speech) return out;
  if (const std::string e = road.beginOfSpeech(false); !e.empty()) {
    out = Recognition{};
    out.error = e;
    return out;
  }
  out = pass(road, heard, &speech);
  if (const std::string e = road.beginOfSpeech(true); !e.empty()) {
    out = Recognition{};
    out.error = e;
  }
  return out;
}

}  // namespace decode
