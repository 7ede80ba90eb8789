#pragma once
// The word network the word-network decoder walks, first pass and second
// pass alike, and the pronunciation boundaries the second-pass builder reads.
// The records live on the recognizer's heap; the first-pass network's entry
// flags and successor table are the installed image's own arrays whenever
// the image carries them (see networks/network_setup.h for who owns what).
#include <cstdint>

extern "C" {

enum : uint32_t {
  kWordNetSecondPass = 0,  // the last state element carries the end bit
  kWordNetFirstPass = 1,   // every pronunciation ends with an end element
};

// A state element: bits 2-15 an acoustic model state, bit 1 a history
// point, bit 0 the end of a pronunciation. Two u16 holding the entry number
// (low half first) follow a pronunciation's last element.
enum : uint16_t {
  kWordNetEndBit = 1,
  kWordNetHistoryBit = 2,
  kWordNetStateShift = 2,
};
// The largest state number an element holds.
constexpr uint32_t kWordNetMaxState = 0xFFFFu >> kWordNetStateShift;
// Elements of a first-pass pronunciation besides its states: the end
// element and the two entry-number halves.
constexpr uint32_t kWordNetTrailer = 3;

typedef struct WordNetwork {
  uint32_t kind;              // kWordNetFirstPass or kWordNetSecondPass
  uint32_t entryCount;        // N
  uint32_t elementCount;      // u16 elements in `elements`
  const uint16_t* entryFlags;  // N: bit 0 start, bit 1 end, bit 7 activatable
  uint16_t* elements;
  int16_t* penalties;          // N: the activation penalty for activatable entries, else 0
  const uint32_t* successors;  // N + 1 bounds into the same table, then the successor entries
  // N + 1 indices into the same table (word 0 is N + 1), then the element
  // offsets of the pronunciations and the end offset of the last one.
  uint32_t* pronunciations;
  uint8_t* activation;  // entry e is bit 128 >> (e % 8) of byte e / 8
} WordNetwork;

// One per first-pass pronunciation, in pronunciation order: where it starts
// and what its edges need when a second pass rebuilds the word with its
// neighbours' context.
typedef struct PronBoundary {
  uint32_t start;       // element offset of the pronunciation
  uint8_t edgeUnits[4];  // 4 or more phonemes: first two, last two; shorter: its units; literal: the neutral unit
  uint16_t stateCount;  // elements of the pronunciation minus the trailer
  uint8_t edgeKind;     // phoneme count below 4, else 4; literal items 1
  uint8_t headStates;   // states of the first phoneme at the word start (short items: the whole item)
  uint8_t tailStates;   // states of the last phoneme at the word end (short and literal items: 0)
  uint8_t unused[3];
} PronBoundary;
static_assert(sizeof(PronBoundary) == 16, "pronunciation boundaries are 16 bytes");

// Entry e's activation bit.
inline bool wordnet_IsActive(const uint8_t* bitmap, uint32_t entry) {
  return (bitmap[entry / 8] & (0x80u >> (entry % 8))) != 0;
}

}  // extern "C"
