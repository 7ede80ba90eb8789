#pragma once
// The small looped graph the extra-event detector scores beside the main
// search: one chain of acoustic states per item of the extra-event blob's
// list, between a boundary state at either end. Built at context
// installation (networks/network_setup.h) and handed to the detector.
#include <cstdint>

extern "C" {

typedef struct ExtraEventGraph {
  uint32_t nodeCount;  // the states of all chains plus the two boundary states
  // nodeCount plain state numbers: the boundary state, every chain's states
  // in order, the boundary state again.
  uint16_t* states;
  // chainCount + 2 node positions: 0, the first node of each chain, the last
  // node. Chain c (numbered from 1) covers nodes bounds[c] to bounds[c + 1] - 1.
  uint16_t* bounds;
  uint32_t chainCount;
  int32_t entryCost;     // added when a chain is entered from node 0
  int32_t initialScore;  // node 0's score at a reset
} ExtraEventGraph;

}  // extern "C"
