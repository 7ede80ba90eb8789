#pragma once
// The frame shared by the second-pass builders of the one-pass and tree
// modes. The first pass's paths (word sequences) become a lattice: a trie
// over the sequences with one node per pronunciation of each word, and the
// start word allowed again between any two words. Every lattice node becomes
// one copy per pair of incoming and outgoing link (the start word and the
// root one copy), so each copy has one left and one right neighbour whose
// edge units give its cross-word context. Every copy becomes an entry of
// the second-pass word network, its states written by the mode's source.
#include <cstdint>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_instance.h"

namespace secondpass {

inline constexpr uint32_t kNone = 0xFFFFFFFF;

struct Copy {
  uint32_t entry, pron, node;
  uint32_t links = kNone;  // into the expanded links
  uint8_t right = 0, left = 0;
};

// The paths' words, one list per path, the start word first.
using Words = std::vector<std::vector<uint32_t>>;

// What a mode tells the lattice about its words. Pronunciations are
// numbered across all words; a word's pronunciations are consecutive.
class WordSource {
 public:
  virtual ~WordSource() = default;
  virtual uint32_t prons(uint32_t entry) const = 0;
  virtual uint32_t firstPron(uint32_t entry) const = 0;
  virtual uint8_t firstUnit(uint32_t pron) const = 0;
  virtual uint8_t lastUnit(uint32_t pron) const = 0;
  // Whether the start word may be put before a word of this pronunciation.
  virtual bool startMayPrecede(uint32_t, uint32_t /*startPron*/) const { return true; }
  // Appends the copy's states times 4; false when they cannot be written.
  virtual bool units(const Copy& copy, std::vector<uint16_t>* out) const = 0;
  // The flag word an inner copy of the entry takes.
  virtual uint16_t entryFlags(uint32_t entry) const = 0;
};

// Builds the second-pass network of the paths into the instance and sets
// the decoder configuration's one-step target: 0, or 1 with nothing left
// built (the out-of-memory flag set where memory ran out).
uint32_t install(RecognizerInstance* instance, const WordSource& source, const Words& words);

}  // namespace secondpass
