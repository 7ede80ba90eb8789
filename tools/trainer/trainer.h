#pragma once
// The whole training run, from synthesized utterances to language data:
//
// 1. every utterance through the front end of language data without
//    feature chunks, for its 16-bit dynamic features: the normalisation
//    priors;
// 2. again with the priors, for the normalised bytes: states trained on
//    them give the classes of the projection, LDA to the feature length,
//    quantised to the front end's integers;
// 3. again with the projection, for the features the recognizer sees:
//    the phone, silence and garbage models, by Viterbi training that
//    starts from the second stage's alignments.
//
// Transcriptions come from espeak-ng's own phonemes of each utterance
// (mapped to the notation's symbols); the built-in dictionary takes, per
// word, the pronunciations that account for enough of its utterances.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/train/language_data.h"
#include "tools/trainer/corpus.h"
#include "tools/trainer/front_end_run.h"
#include "tools/trainer/warp_training.h"

namespace trainer {

struct TrainerOptions {
  std::string name = "ENU qolm demo";
  uint64_t seed = 0;                                // the synthesis seed, recorded in the data
  std::vector<std::string> vocabulary;              // the dictionary's words, in order
  size_t featureLength = 24;
  std::vector<size_t> components = {1, 2, 4};      // per state, stage by stage
  size_t passes = 3;
  size_t garbageComponents = 32;
  int16_t wordPenalty = 0;    // the cost of entering a word, in scorer units
  double garbageBonus = 0;    // scorer units per frame taken off the garbage model's score
  // When set, the confidences' reference is a copy of the garbage model of
  // its own with this bonus in place of the garbage model's.
  std::optional<double> referenceBonus;
  // When not 0, the confidences' reference is instead one state of every
  // phone state estimated again with this many components
  // (train::bestOfStates), with the reference bonus, if any, on it.
  size_t referencePhoneComponents = 0;
  uint16_t referenceLead = 0;  // score units every path pays a frame and the reference does not
  int32_t loopEntryCost = 0;  // the extra-event loop's cost of entering one of its chains
  bool phoneLoop = false;     // the extra-event loop over every unit, not the garbage alone
  // When not 0, the phone loop's chains score states of their own: every
  // phone state estimated again with this many components.
  size_t loopComponents = 0;
  // How often each of a phone's three states comes in a row, in the
  // alignments and in the data's unit tables: a minimum duration of that
  // many frames (empty: once each). With repeatVowelsOnly, only the
  // vowels' states repeat (the consonants' come once).
  std::vector<uint8_t> stateRepeats;
  bool repeatVowelsOnly = false;
  // When not empty: the phone loop's chains repeat their states this often
  // (every phone alike) in place of the phones' repeats.
  std::vector<uint8_t> loopRepeats;
  // Context-dependent states (tools/train/context_tree.h) when not 0: the
  // phone states' trees grow to at most this many leaves in all, each leaf
  // keeping at least `leafFrames` frames, and the leaves are trained from
  // the context-independent states' alignments with `treeComponents` (the
  // component schedule when empty).
  size_t treeLeaves = 0;
  // Speaker normalisation when set: every training speaker's warp class is
  // the one whose features the context-independent models fit best, the
  // models are trained again on each speaker's warped features, and the
  // frequency-warp estimator's tables (warp_training.h) go into the data.
  bool warp = false;
  WarpTrainingOptions warpTables;
  // When set, the front end's noise option (chunk 0x220: comfort noise in
  // the spectrum, 0 none, 1 uniform, 2 summed) in every pass and in the data.
  std::optional<uint32_t> noiseOption;
  double leafFrames = 200;
  std::vector<size_t> treeComponents;
  double clipSigma = 4;
  double pronunciationShare = 0.15;                 // a pronunciation must cover this much of a word
  size_t maxPronunciations = 3;
  unsigned threads = 1;
  std::function<void(const std::string&)> progress;  // one line per step
};

struct TrainedLanguage {
  train::ModelSet models;
  std::vector<train::VocabularyWord> vocabulary;
  train::Provenance provenance;
  std::vector<uint8_t> block;  // the language data file
  size_t utterances = 0;       // aligned in the last pass
  size_t leftOut = 0;          // too short for their chains, or unreadable
};

// Throws std::runtime_error when a file cannot be read, a vocabulary word
// is never spoken, or the front end refuses its data.
TrainedLanguage trainLanguage(const Corpus& corpus, const TrainerOptions& options);

// Front-end records of every utterance of a corpus with the given language
// data and stream mask, on `threads` threads, in corpus order (an
// unreadable file gives no records); `progress` hears of every thousand.
// Each utterance is presented as qolm-decode presents a file: between a
// lead-in and a tail of its own background (tools/decode/lead_in.h).
// With `warp` (1, 2, 4 or 8), the front end's warp is forced to it.
std::vector<Records> extractRecords(const Corpus& corpus, const std::vector<uint8_t>& block, uint32_t streamMask,
                                    unsigned threads, const std::function<void(size_t)>& progress = {},
                                    uint8_t warp = 0);
// The same on one thread with the front end's state carried over from one
// utterance to the next (FrontEndRun::carryOver), in corpus order: a
// recognizer that hears one speaker over many utterances.
std::vector<Records> extractRecordsCarriedOver(const Corpus& corpus, const std::vector<uint8_t>& block,
                                               uint32_t streamMask, uint8_t warp = 0);

// The speaker of a training utterance as far as its frequency warp goes:
// its voice, and for an utterance whose pitch or formants the augmentation
// shifted, that utterance alone.
std::string speakerOf(const CorpusUtterance& u);

}  // namespace trainer
