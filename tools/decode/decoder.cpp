#include "tools/decode/decoder.h"

#include <stdexcept>

#include "tools/decode/audio_feed.h"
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

Recognition Decoder::recognize(const std::vector<int16_t>& samples) {
  RecognitionRoad& road = parts_->road;
  Recognition out;
  out.error = road.restart();
  if (!out.error.empty()) return out;
  FrontEnd* fe = road.frontEnd();
  const AudioFeed fed = feedAudio(fe, samples.data(), samples.size());
  if (fed.status) {
    out.error = std::string(fed.stage) + " failed (" + hexWord(fed.status) + ")";
    fe->audioIface->Break(fe);
    return out;
  }
  const RecognitionRoad::Heard h = road.heard();
  if (!h.error.empty()) {
    out.error = h.error;
    return out;
  }
  out.ok = true;
  out.words = h.words;
  out.confidence = h.confidence;
  out.loopBetter = h.loopBetter;
  return out;
}

}  // namespace decode
