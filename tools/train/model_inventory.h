#pragma once
// The acoustic inventory of context-independent models as the language
// data writer takes it: every model state is one group and one entry of
// its own (entry e scores group e, which holds state e), the garbage
// model's state last, named by the inventory's garbage-entry word.
#include <cstdint>
#include <vector>

#include "tools/fixtures/langdata_writer.h"
#include "tools/train/gmm.h"

namespace train {

// Word 6 of the inventory: the garbage entry.
inline constexpr size_t kGarbageEntryWord = 6;

// `states` in model-state order (the phones' states as the unit tables
// number them); the garbage model becomes state states.size(), and the
// further states `extra` (no unit's) follow it. Every one of these is an
// entry, which the scorer scores every frame. The states `lazy` follow as
// states of no group and no entry (the inventory's word 1): the scorer
// scores them only when a search asks for them.
fixtures::Acoustic scorerInventory(const std::vector<Gmm>& states, const Gmm& garbage, uint32_t featureLength,
                                   uint16_t modelKind, const std::vector<Gmm>& extra = {},
                                   const std::vector<Gmm>& lazy = {});

}  // namespace train
