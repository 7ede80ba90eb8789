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
// Every object lives on the framework's shared heap: OOC_INIT must have run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/frontend/facade/front_end.h"

namespace decode {

struct RecognizerParam;

// A result word as the command's messages show it: "0x85F02100".
std::string hexWord(uint32_t word);

class RecognitionRoad {
 public:
  // Throws std::runtime_error saying what was refused. Both buffers are copied.
  // The entries' words are `entryWords` when given, else those the built-in
  // dictionary names (entry_words.h).
  RecognitionRoad(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                  const std::vector<RecognizerParam>& params, const std::vector<std::string>& entryWords = {});
  ~RecognitionRoad();
  RecognitionRoad(const RecognitionRoad&) = delete;
  RecognitionRoad& operator=(const RecognitionRoad&) = delete;

  // Where the audio goes.
  FrontEnd* frontEnd();
  // Before a pass: the front end's adaptation (but for its frequency
  // warp) and the recognizer's state back to where they were before the
  // first file. "" or what failed.
  std::string restart();
  // Before a file: the front end's whole state as set up, its frequency
  // warp included. "" or what failed.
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
    int32_t confidence = 0;
    bool loopBetter = false;  // a false recognition: the extra-event loop beat the words
  };
  Heard heard();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace decode
