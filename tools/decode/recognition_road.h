#pragma once
// qolm-decode's road to recognition: the engine's own, as the recognizer
// server takes it. The engine factory over the language data; a grammar
// object whose one rule is the context (context_grammar.h), defined through
// the factory's lexicon; a context over it; the factory's front end with
// begin- and end-of-speech detection, the front end ending the utterance;
// and the factory's recognizer behind it, listening to every rule with the
// search the context's own flags choose. Results come back as result
// objects; their words are the words of the entries the result names.
//
// Every object lives on the command's object heap (decode_heap.h): in the CE 6
// edition the framework's shared heap, for which OOC_INIT must have run.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/frontend/facade/front_end.h"

namespace decode {

struct RecognizerParam;

// A result word as the command's messages show it: "0x85F02100".
std::string hexWord(uint32_t word);

// What the road refuses at its construction, with the input at fault: the
// language data, the context, or the two together (a context of other
// language data, a recognizer or front end that refuses them).
struct RoadRefusal : std::runtime_error {
  enum class Input { kLanguage, kContext, kBoth };
  RoadRefusal(Input input, const std::string& what) : std::runtime_error(what), input(input) {}
  Input input;
};

class RecognitionRoad {
 public:
  // Throws RoadRefusal saying what was refused, or std::runtime_error for a
  // parameter the recognizer refuses. Both buffers are copied.
  // The entries' words are `entryWords` when given, else those the built-in
  // dictionary names (entry_words.h).
  RecognitionRoad(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                  const std::vector<RecognizerParam>& params, const std::vector<std::string>& entryWords = {});
  ~RecognitionRoad();
  RecognitionRoad(const RecognitionRoad&) = delete;
  RecognitionRoad& operator=(const RecognitionRoad&) = delete;

  // Where the audio goes.
  FrontEnd* frontEnd();
  // Before a pass over a file begun with restoreSetUp: the front end's
  // adaptation started again (a restore without data, which keeps the
  // frequency warp a warp pass chose; what it leaves behind comes from this
  // file alone), and a recognizer made afresh in the place of the
  // last one (besides the state its state block holds, the scorer keeps the
  // group scores of earlier frames and reuses them for frames of the same
  // number and features, which distance approximation makes depend on what
  // came before). "" or what failed.
  std::string restart();
  // Before a file, so that its results do not depend on the files before
  // it: the front end's state image saved before the first file restored,
  // its frequency warp included (a restore without data would leave some of
  // its adaptation behind). "" or what failed.
  std::string restoreSetUp();
  // The language data has the frequency-warp estimator's tables.
  bool estimatesWarp() const;
  // Listening only, the front end hears audio with no recognizer behind it.
  std::string listenOnly(bool on);
  // The front end's reset: the warp estimator chooses from what it scored.
  std::string chooseWarp();
  // Begin-of-speech detection on or off (off: the recognizer takes every
  // frame from the first).
  std::string beginOfSpeech(bool on);

  // The best utterance of the recognizer's result.
  struct Heard {
    std::string error;  // when the result could not be read
    bool any = false;   // the result has an utterance
    std::vector<std::string> words;
    int32_t confidence = 0;   // 0-10000, or kNoConfidence when none was computed
    bool loopBetter = false;  // a false recognition: the extra-event loop beat the words
    // In samples from the front end's start: from the first word's start to
    // the last word's end, or the utterance's own bounds when it has no word;
    // `timed` false when the result holds no positions at all.
    uint32_t start = 0, end = 0;
    bool timed = false;
  };
  Heard heard();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace decode
