#pragma once
// The word-network decoder, module 2 of the recognizer's graph: a
// frame-synchronous token-passing search over a WordNetwork. Each frame it
// takes one feature vector (input 1) and its flag byte (input 0), has the
// acoustic scorer score the states its tokens need, moves the tokens along
// the left-to-right state sequences of the pronunciations, recombines the
// paths that meet, records word ends with their alternatives, prunes with an
// adaptive beam and tests for the end of speech (event 8). Stopped with
// message 4 it extracts up to the configured number of paths, best first,
// lets the owner accept each candidate through event 13 and hands the
// accepted ones over with event 9.
//
// Two loop variants: networks of kind 0 (second pass) run variant A, whose
// pronunciations end with their last acoustic state; first-pass networks run
// variant B, whose pronunciations end with one shared word-boundary element.
//
// The network, the language data and the scorer are borrowed. The decoder
// owns the tables it derives from the network, its search records (from the
// system's frame pool), the reference tracks and the paths of its last
// result, which stay valid until the next start or its destruction.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

// One boundary of a path, earliest first.
typedef struct PathItem {
  int32_t element;   // index of the boundary's element in the network's element array
  int32_t absScore;  // running offset total plus the token's score at the boundary
  uint32_t endFrame;
  uint32_t zero;
  struct PathItem* next;  // later in time; null after the last
} PathItem;

typedef struct PathRecord {
  int32_t total;  // running offset total plus the final token's score relative to the best final token
  PathItem* first;
  struct PathRecord* next;  // null at the end of the result list
} PathRecord;

// Handed to the owner with event 9. Track t holds trackCapacity + 1 entries:
// entry f + 1 is entry f plus frame f's offset plus the reference state's
// score in frame f.
typedef struct Decoder2Result {
  PathRecord* firstPath;
  uint32_t trackCapacity;
  int32_t* tracks[3];
} Decoder2Result;

// The module of `id` with its two inputs; null on out of memory.
TosModule* asrspill_Decoder2Create(TosSystem* system, uint8_t id);
void asrspill_Decoder2Process(TosModule* module, void** inputs, unsigned inputCount);
int asrspill_Decoder2Init(TosModule* module);
// 1 success, 0 failure or a message it does not take.
int asrspill_Decoder2Message(TosModule* module, uint8_t message, TosArg data, TosArg arg);

}  // extern "C"
