#pragma once
// Assembles a trained model set into a 16 kHz language data description:
// the language block (the model's name with the espeak-ng version and the
// seed it was trained from), the rate, the scorer's constants, unit tables
// of single-leaf trees, the acoustic inventory with the garbage entry and
// the three reference states, the phoneme tables, the language code and
// transcription kind, the front end's projection and priors, and the
// built-in dictionary of the vocabulary.
//
// Speech units: unit 0 is the silence (symbol "#", three states), units
// 1..P the phones in order (three states each), unit P + 1 the garbage
// (symbol ".", the garbage state). Model states follow the units: the
// silence's 0-2, phone p's 3p + 3 to 3p + 5, the garbage's last. The
// replacements turn the boundary "##" into the silence unit and the
// garbage pronunciation "#...#" into the garbage unit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tools/fixtures/langdata_writer.h"
#include "tools/train/context_tree.h"
#include "tools/train/gmm.h"

namespace train {

inline constexpr uint32_t kStatesPerUnit = 3;
// A phone yields at most three times its states: what a reader that sizes
// its expansion buffers by the longest unit's state count allows for.
inline constexpr uint8_t kMaxStateRepeat = 3;
inline constexpr char kSilenceSymbol[] = "#";
inline constexpr char kGarbageSymbol[] = ".";

// Context-dependent phone states: per phone, per state, a tree over the
// phone's context in its word whose leaves are model states
// (context_tree.h), and the questions the trees ask.
struct ContextTying {
  ContextQuestions questions;
  std::vector<std::vector<std::shared_ptr<fixtures::Tree>>> trees;  // per phone, 3 each
};

struct ModelSet {
  std::vector<std::string> phones;  // each one symbol of the pronunciation notation
  // 3 silence states, then 3 per phone; with `tying`, the silence's 3 and
  // then the trees' leaves.
  std::vector<Gmm> states;
  std::optional<ContextTying> tying;
  // Per phone (in the order of `phones`), how often each of its three
  // states comes in a row when the unit tables expand it (the leaves'
  // repeat counts), 1 to kMaxStateRepeat; empty, or a phone without a
  // list: once each. A repeated state is one model state that must take a
  // frame at every repeat: a minimum duration without new parameters. The
  // trainer aligns with the same repeats (PhoneChainLayout::repeats).
  std::vector<std::vector<uint8_t>> stateRepeats;
  Gmm garbage;
  // The state every confidence is measured against (the inventory's three
  // reference states), when it is not the garbage state: a state of its
  // own after the garbage state, in no unit.
  std::optional<Gmm> reference;
  // Score units added to every entry but the reference's each frame (the
  // entry flag words' offset): every path pays it and the reference does
  // not, so every confidence falls, 77 confidence steps a unit in the
  // curve's straight part, while the paths keep their order. With a lead,
  // a copy of the reference that pays it follows the reference state: the
  // utterance confidence's stand-in for the frames of the path's first and
  // last elements (inventory word 9), so that those frames pay it too and
  // the lead moves the confidences of short and long utterances alike.
  uint16_t referenceLead = 0;
  uint32_t featureLength = 24;
  uint16_t modelKind = 4;
  uint32_t frameShift = 192;  // the front end's 12 ms frames
  int16_t wordPenalty = 0;    // the decoders' default cost of entering a word (both activation values)
  // The extra-event data (chunk 0xA00): a free loop that competes with the
  // grammar, each of its chains costing this much to enter. Without
  // `phoneLoop`, a loop of the garbage unit between silences; with it, a loop
  // of every unit (the silence, every phone's chain of three states, the
  // garbage) through the garbage state: the loop's boundary state, which
  // every pass from one chain to the next crosses twice, must be one that
  // fits speech, or no sequence of phones can beat the words.
  int32_t loopEntryCost = 0;
  bool phoneLoop = false;
  // With the phone loop, when not empty: three states per phone, in phone
  // order, that the loop's phone chains score in place of the phones' own
  // (smaller mixtures, so the loop costs the scorer less). They follow the
  // reference states, and each phone's three form a unit of their own after
  // the garbage unit, which no symbol names.
  std::vector<Gmm> loopStates;
  // With the phone loop, when not empty: how often each of the three states
  // of the loop's phone chains comes in a row (1 to kMaxStateRepeat), in
  // place of the phones' own repeats, so that the loop can move through
  // sounds faster (or slower) than the grammar's words. The loop's phone
  // chains are then units of their own after the garbage unit, over the
  // phones' states (or the loop's own).
  std::vector<uint8_t> loopRepeats;
  std::optional<fixtures::Projection> projection;
  std::optional<fixtures::Priors> priors;
  // The frequency-warp estimator's tables (chunk 0xB00), when the models
  // were trained on speakers normalised by their warp.
  std::optional<fixtures::Warp> warp;
  // The front end's noise option (chunk 0x220, the spectrum module's noise
  // mode less one: 0 none, 1 uniform, 2 summed comfort noise), when the
  // models were trained on features made with it; without it, none.
  std::optional<uint32_t> noiseOption;
};

struct VocabularyWord {
  std::string text;                                 // ASCII, the dictionary key
  std::vector<std::vector<std::string>> prons;      // phone symbols, one list per pronunciation
};

struct Provenance {
  std::string name = "ENU qolm demo";
  std::string espeakVersion;
  uint64_t seed = 0;
};

// The language block's text: the name, the espeak-ng version and the seed.
std::string languageText(const Provenance& p);

// True when `name` is one symbol token of the pronunciation notation
// (a letter or one of " # $ ' . 7 8 9 ? @ ^ _, then modifiers only, and
// "&" joins of further such symbols).
bool isPhonemeSymbol(const std::string& name);

// The speech unit of a phone symbol (silence and garbage included); throws
// std::invalid_argument for a symbol the model set does not hold.
uint16_t unitOf(const ModelSet& models, const std::string& symbol);
// The state a model-set state is in the file: the same number without
// context-dependent states; with them, the states the scorer scores every
// frame (the silence's and the leaves the phone loop walks) come first, the
// other leaves after every entry (language_data.cpp). Throws
// std::invalid_argument for a state the model set does not hold.
uint16_t fileState(const ModelSet& models, uint32_t state);
// The garbage state (and entry): the state after the phones' states, or
// with context-dependent states after those the scorer scores every frame.
uint16_t garbageState(const ModelSet& models);
// The reference state: its own when the model set has one, else the garbage state.
uint16_t referenceState(const ModelSet& models);
// The first of the loop's own states (ModelSet::loopStates).
uint16_t firstLoopState(const ModelSet& models);
// The state of inventory word 9: with a reference lead, the copy of the
// reference that pays it (after the reference state), else the reference state.
uint16_t boundaryReferenceState(const ModelSet& models);

// Throws std::invalid_argument when the model set or a pronunciation does not fit.
fixtures::LangDataDesc assembleLanguageData(const ModelSet& models, const std::vector<VocabularyWord>& vocabulary,
                                            const Provenance& provenance);

}  // namespace train
