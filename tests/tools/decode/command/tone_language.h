#pragma once
// Language data trained in the test from tones, so that the whole road from
// PCM to words runs on real audio: the word "alpha" is a tone of 500 Hz
// turning into one of 900 Hz, "bravo" one of 2000 Hz turning into 1400 Hz,
// each half a phone of its own, between stretches of near-silence. The front end (with the fixture's projection and priors)
// turns a training recording into frames; the frames well inside each
// stretch estimate the silence, the two phones and the garbage model with
// the trainer's own estimators, and the trainer assembles the language data
// and writes the contexts.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/decode/command/tone_audio.h"
#include "tools/train/demo_contexts.h"
#include "tools/train/language_data.h"

namespace decodetest {

struct ToneLanguage {
  train::ModelSet models;
  std::vector<train::VocabularyWord> vocabulary;  // alpha, bravo
  std::vector<uint8_t> block;                     // the language data
  train::ContextDescription wordList;             // alpha or bravo
};

// Needs the framework started (the front end runs on its heap).
ToneLanguage toneLanguage();

// The front end's feature records of the audio (25 bytes: the features and
// the flag byte), speech detection off, as the tone language's models see them.
std::vector<std::vector<uint8_t>> toneFrames(const std::vector<int16_t>& pcm);

}  // namespace decodetest
