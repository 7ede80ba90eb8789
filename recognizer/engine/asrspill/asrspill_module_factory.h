#pragma once
// The module factory of the recognizer's graph (slot 0 of its TosSystem
// callbacks): makes the engine module of a given id. Ids 1 (acoustic scorer),
// 2 (word-network decoder), 3 (segmenter), 4 (tree decoder) and 5
// (extra-event detector) are made here; the graph decoder (6) is not built
// yet and gives null, as does any other id, which fails the graph build or
// the on-demand creation.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

TosModule* asrspill_ModuleFactory(TosSystem* system, uint8_t id, uint16_t slot);

}  // extern "C"
