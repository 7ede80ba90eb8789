#pragma once
// The synthesized utterances a training run reads: the manifests that
// tools/train/synthesize.py writes (a '#' header with the espeak-ng version,
// a column line, then per file its name, transcript, voice, variant, speed,
// pitch, amplitude, word gap, augmentation and espeak-ng's phonemes), and
// sets of recordings in the same layout (tools/train/prepare_recordings.py:
// no version, no phonemes).
#include <string>
#include <vector>

namespace trainer {

struct CorpusUtterance {
  std::string wav;                 // path of the file
  std::vector<std::string> words;  // the transcript
  std::string voice;               // accent+variant
  std::string augmentation;
  std::string phonemes;            // espeak-ng's -x mnemonics
};

struct Corpus {
  std::string espeakVersion;  // the number after "espeak-ng: ... NG text-to-speech: "
  std::vector<CorpusUtterance> utterances;
};

// Reads DIR/manifest.tsv; throws std::runtime_error for a missing file or
// a line without the ten fields.
Corpus readCorpus(const std::string& directory);

// Several manifests as one; those that name an espeak-ng version must name
// the same one (sets of recordings name none).
Corpus mergeCorpora(const std::vector<Corpus>& parts);

}  // namespace trainer
