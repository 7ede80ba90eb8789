#pragma once
// What the network builders share: the items of an image in either pool
// form, the language data's unit and state limits, and the instance's heap.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"

namespace netbuild {

enum : uint32_t { kPhoneticItem = 1, kBothEdges = 3 };

// The units of one item: 16-bit or byte units between two addresses.
struct ItemUnits {
  const void* begin;
  uint32_t count;
  bool wide;
  uint32_t at(uint32_t i) const {
    return wide ? static_cast<const uint16_t*>(begin)[i] : static_cast<const uint8_t*>(begin)[i];
  }
};

struct Item {
  bool phonetic;
  ItemUnits units;  // phonetic: unit numbers; literal: model states
};

inline Item itemAt(const NetItemPool& items, uint32_t k) {
  const uint32_t from = items.starts[k], to = items.starts[k + 1];
  if (items.bytePool) {
    const auto* pool = static_cast<const uint8_t*>(items.pool);
    return {true, {pool + from, to - from, false}};
  }
  const auto* pool = static_cast<const uint16_t*>(items.pool);
  return {pool[from] == kPhoneticItem, {pool + from + 1, to - from - 1, true}};
}

// The image's arrays as the networks read them; arrays a compact copy
// dropped are null.
struct ImageParts {
  uint32_t entries;
  NetItemPool items;
  const uint32_t* entryItems;  // array A: N + 1 entry bounds, then the item starts
  const uint8_t* flags;        // array B
  bool byteFlags;              // array B of a byte-pool image: one byte per entry
  const uint32_t* successors;  // array C
  uint32_t poolUnits;          // 16-bit pool: its u16 words; byte pool: its bytes
};

// False for an image without entries or whose layout does not hold.
bool readImage(const ContextImageAccessor* image, ImageParts* out);

// Entry e's flag word (0 when the image keeps no flags).
inline uint16_t entryFlags(const ImageParts& img, uint32_t e) {
  if (!img.flags) return 0;
  return img.byteFlags ? img.flags[e] : reinterpret_cast<const uint16_t*>(img.flags)[e];
}

// What the builders need of the language data, read once.
struct Language {
  const LangData* ld;
  uint64_t stateCount;  // states the scorer scores: inventory word 4 + word 1
  uint32_t entryCount;  // inventory word 4
  uint32_t garbageEntry;  // inventory word 6: the end-element state of first-pass pronunciations
  uint8_t neutral, pause;
};

// False without the inventory or the unit tables.
bool readLanguage(const LangData* ld, Language* out);

// The states of a phonetic item's units between two pads, with both edge
// flags: counted when `out` is null, else written (at most `capacity`).
uint32_t expandItem(const Language& lang, const ItemUnits& units, uint32_t pad, uint16_t* out, uint32_t capacity);
// The same between a left and a right context unit.
uint32_t expandItemBetween(const Language& lang, const ItemUnits& units, uint32_t left, uint32_t right, uint16_t* out,
                           uint32_t capacity);

// Heap blocks for the builders; a failure sets the system's out-of-memory flag.
void* allocate(RecognizerInstance* instance, size_t bytes);
void* allocateZeroed(RecognizerInstance* instance, size_t count, size_t size);

// The holder takes tree and table; the instance's tree slots point at them
// and its word network and second-pass entry map slots are cleared.
void installTree(RecognizerInstance* instance, TreeNetwork* holder, UnitSeqTable* table, PrefixTree* tree);

// The bracketing unit of the word network and the extra-event graph.
inline uint32_t padUnit(const RecognizerInstance* instance, const Language& lang) {
  return instance->imageFlag2 ? lang.pause : lang.neutral;
}

}  // namespace netbuild
