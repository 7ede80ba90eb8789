#pragma once
// Every utterance of one file's samples, as qolm-decode recognizes them:
// the file is heard between a lead-in and a tail of its own background
// (lead_in.h), after a pass of the front end alone that chooses the
// frequency warp when the language data has the warp estimator's tables.
// The front end ends an utterance at the end of speech (or of the samples),
// so after each end the front end and the recognizer start again (the new
// start learns the noise again) on the samples from where the last
// utterance's recognition stopped, until the samples run out. A file in
// which no speech was found is heard again without begin-of-speech
// detection.
//
// recognizeFile makes the file's recognition independent of the files
// before it (RecognitionRoad::restoreSetUp, and a fresh recognizer for
// every pass), then takes one stretch after the other; a pass of its own
// over a file's samples (other front-end settings) fits in beside it
// through recognizeStretch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decode {

class RecognitionRoad;

// The confidence of an utterance for which the recognizer computed none (a
// word list's prefix tree heard without the second pass).
inline constexpr int32_t kNoConfidence = -1;

struct Utterance {
  uint32_t start = 0, end = 0;  // in samples from the file's first: the words' span
  bool timed = false;           // the result gave the span (start and end)
  std::vector<std::string> words;
  int32_t confidence = 0;   // 0-10000, or kNoConfidence
  bool loopBetter = false;  // the extra-event loop scored better than the words
};

// One recognition from sample `from` on.
struct Stretch {
  std::string error;       // when the audio or the result could not be handled
  bool heard = false;      // the result has an utterance
  Utterance utterance;     // when heard, in samples from the file's first
  bool speechEnded = false;  // the front end ended it before the samples ran out
  size_t next = 0;         // where the recognition after it starts
};
Stretch recognizeStretch(RecognitionRoad& road, const int16_t* samples, size_t count, size_t from);

struct FileRecognition {
  std::string error;                  // when not empty, the file failed
  std::vector<Utterance> utterances;  // in order; none when no speech was found
};
// The utterances' spans are in samples of the file (the lead-in is not
// counted). `firstOnly`: the first utterance alone.
FileRecognition recognizeFile(RecognitionRoad& road, const std::vector<int16_t>& samples, bool firstOnly = false);

}  // namespace decode
