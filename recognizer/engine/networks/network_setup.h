#pragma once
// The first-pass network set-up of the low-level recognizer: the word
// network of the one-pass and two-pass modes, built from the installed
// compiled context image and the attached language data, with its activation
// bitmap, its pronunciation boundaries and the mode-3 view; the extra-event
// graph built from the extra-event blob; their release; and the accuracy
// target the word network suggests for its decoder.
//
// The builders write the instance's network slots and answer 0 for success
// and 1 for failure; a failed allocation also sets the out-of-memory flag of
// the instance's system. A failed build leaves no part of its network in the
// instance.
//
// Ownership: the network header, its element array, penalties,
// pronunciation table and activation bitmap, the pronunciation boundaries,
// the mode-3 view's own arrays and the extra-event graph belong to the
// instance. The first-pass network's entry flags and successor table are the
// image's own arrays; only where the image lacks one (a compact copy drops
// the successor table, and the entry flags unless kept, and keeps kept flags
// as bytes) does the instance hold a copy of its own (ownedEntryFlags,
// ownedSuccessors).
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/ctxdata/ctxdata.h"

extern "C" {

// The one-step target the mode-3 view sets for the word-network decoder.
constexpr uint32_t kMode3OneStepTarget = 500;
// The mode-3 view's flags for an activatable entry: start, end, activatable.
constexpr uint16_t kMode3ViewFlags = 0x83;

// The items of an image: their pool positions and the pool, in either form.
// A 16-bit pool holds per item its kind unit (1 phonetic) and then its
// units; a byte pool (compact copies) holds only phonetic items, without
// kind units.
typedef struct NetItemPool {
  const void* pool;
  uint8_t bytePool;
  const uint32_t* starts;  // count + 1 pool positions
  uint32_t count;
} NetItemPool;

uint32_t asrspill_BuildWordNetwork(RecognizerInstance* instance, const ContextImageAccessor* image);
uint32_t asrspill_InitActivationBits(RecognizerInstance* instance, WordNetwork* network, uint32_t entryCount);
uint32_t asrspill_BuildPronBoundaries(RecognizerInstance* instance, const NetItemPool* items,
                                      const uint32_t* elementOffsets, uint32_t count);

uint32_t asrspill_BuildExtraEventGraph(RecognizerInstance* instance);
void asrspill_FreeExtraEventGraph(RecognizerInstance* instance);

// Frees every first-pass network of the instance and clears its slots.
void asrspill_ReleaseNetworks(RecognizerInstance* instance);

// The accuracy target (parameter 8) the first-pass word network suggests,
// counted over the activation bitmap the word-network decoder reports
// (`bitmapBytes` long): 300 to 10000.
uint32_t asrspill_WordNetAccuracy(const WordNetwork* network, const uint8_t* bitmap, uint32_t bitmapBytes);

}  // extern "C"
