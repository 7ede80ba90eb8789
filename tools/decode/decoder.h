#pragma once
// Recognizes 16 kHz 16-bit PCM utterances with language data and one
// compiled context: the front-end facade (audio source, front end with
// begin- and end-of-speech detection, jump-back buffer) feeds the command's
// RecognizerSink, which drives a low-level recognizer instance. One
// utterance per call: the input ends at the end of the samples or where the
// front end or the recognizer found the end of speech.
//
// Every object lives on the framework's shared heap: OOC_INIT must have run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace decode {

struct Recognition {
  bool ok = false;
  std::string error;               // when not ok
  std::vector<std::string> words;  // the best hypothesis's words, in order
  int32_t confidence = 0;          // 0-10000, 0 when nothing was recognized (no speech found)
  bool loopBetter = false;         // the extra-event loop scored better than the words (result flag 3)
};

// A recognizer parameter (asrspill_SetParam) set over the defaults.
struct RecognizerParam {
  uint32_t id;
  int32_t value;
};

class Decoder {
 public:
  // Opens the language data and installs the context image (host or
  // foreign byte order), then sets the parameters; throws
  // std::runtime_error saying what was refused. Both buffers are copied.
  Decoder(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
          const std::vector<RecognizerParam>& params = {});
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The samples between a lead-in and a tail of their own background
  // (lead_in.h), from the front end's state as set up; with language data
  // that has the warp estimator's tables, after a first front-end pass
  // that chooses the speaker's frequency warp; heard again without
  // begin-of-speech detection when the end-pointer found no speech in them.
  Recognition recognize(const std::vector<int16_t>& samples);

 private:
  Recognition pass(const std::vector<int16_t>& samples, bool* speech);
  bool warpFirstPass(const std::vector<int16_t>& samples, Recognition* out);
  uint32_t feed(const std::vector<int16_t>& samples, const char** stage);
  Recognition passWithoutSpeechDetection(const std::vector<int16_t>& samples);

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace decode
