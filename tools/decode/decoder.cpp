/*
 * Keeps one recognition road behind a private struct and passes each call to the free function
 * recognizeFile with it. Building the Decoder builds the road, whose exceptions reach the caller;
 * both kinds of recognition then share that road.
 */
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

// Defined here because destroying the unique_ptr needs the complete Parts.
Decoder::~Decoder() = default;

// The file's first utterance, heard as recognizeFile hears a file.
Recognition Decoder::recognize(const std::vector<int16_t>& samples) {
  const FileRecognition r = decode::recognizeFile(parts_->road, samples, true);
  Recognition out;
  out.error = r.error;
  out.ok = r.error.empty();
  // A file without speech is still ok: the words stay empty and the confidence 0. The result is
  // copied from the first utterance.
  if (out.ok && !r.utterances.empty()) {
    const Utterance& u = r.utterances.front();
    out.words = u.words;
    out.confidence = u.confidence;
    out.loopBetter = u.loopBetter;
  }
  return out;
}

FileRecognition Decoder::recognizeFile(const std::vector<int16_t>& samples) {
  return decode::recognizeFile(parts_->road, samples);
}

}  // namespace decode
