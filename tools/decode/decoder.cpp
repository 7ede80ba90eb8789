#include "tools/decode/decoder.h"

#include <stdexcept>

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
  const Stretch s = recognizeStretch(road, samples.data(), samples.size(), 0);
  if (!s.error.empty()) {
    out.error = s.error;
    return out;
  }
  out.ok = true;
  out.words = s.utterance.words;
  out.confidence = s.utterance.confidence;
  out.loopBetter = s.utterance.loopBetter;
  return out;
}

FileRecognition Decoder::recognizeFile(const std::vector<int16_t>& samples) {
  return decode::recognizeFile(parts_->road, samples);
}

}  // namespace decode
