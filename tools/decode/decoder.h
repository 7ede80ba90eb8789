#pragma once
// Recognizes 16 kHz 16-bit PCM utterances with language data and one
// compiled context, on the engine's own road (recognition_road.h): the
// factory's front end (audio source, front end with begin- and
// end-of-speech detection, jump-back buffer) feeds the factory's recognizer
// listening to the context as a grammar. recognize hears one utterance
// (the first: the input ends at the end of the samples or where the front
// end or the recognizer found the end of speech), recognizeFile every
// utterance of a file (file_recognition.h). Each call hears its samples
// afresh, whatever came before.
//
// Every object lives on the command's object heap (decode_heap.h): in the CE 6
// edition the framework's shared heap, for which OOC_INIT must have run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/decode/file_recognition.h"

namespace decode {

struct Recognition {
  bool ok = false;
  std::string error;               // when not ok
  std::vector<std::string> words;  // the best hypothesis's words, in order
  int32_t confidence = 0;          // 0-10000, 0 when nothing was recognized (no speech found),
                                   // kNoConfidence when the recognizer computed none
  bool loopBetter = false;         // the extra-event loop scored better than the words (result flag 3)
};

// A recognizer parameter set over the defaults, by the engine's id
// (asrspill_SetParam): those the recognizer object takes (its parameter
// table) are set through it.
struct RecognizerParam {
  uint32_t id;
  int32_t value;
};

class Decoder {
 public:
  // Builds the road over the language data and the context image (host or
  // foreign byte order), then sets the parameters; throws
  // std::runtime_error saying what was refused. Both buffers are copied.
  // The entries' words are `entryWords` when given, else those the built-in
  // dictionary names (entry_words.h).
  Decoder(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
          const std::vector<RecognizerParam>& params = {}, const std::vector<std::string>& entryWords = {});
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  Recognition recognize(const std::vector<int16_t>& samples);
  FileRecognition recognizeFile(const std::vector<int16_t>& samples);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace decode
