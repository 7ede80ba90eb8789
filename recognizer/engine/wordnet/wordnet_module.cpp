// The word-network decoder as a module: creation, parameters, its messages,
// the tables it derives from a network, and activation.
#include <cstring>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/search/decoder_module.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/wordnet/wordnet_internal.h"
#include "runtime/qx_heap.h"

namespace wordnet {
namespace {

constexpr int32_t kDefaultTrailingSilence = 50;  // units of 10 ms
constexpr int32_t kDefaultMaxNBest = 10;
constexpr int32_t kDefaultTarget = 300;
constexpr int32_t kDefaultGain = 20;  // percent
constexpr int32_t kDefaultMaxBeam = 5000;
constexpr int32_t kDefaultPruningOffset = 0;
// An entry with bit 1 goes into startEntries. An entry without bit 0x80 cannot be switched off:
// activate sets its bitmap bit again after every change.
constexpr uint16_t kEntryStart = 1, kEntryActivatable = 0x80;

HeapHandle heapOf(Decoder* d) { return systemOf(d)->heap; }

// Narrows a beam to the width of the scorer's scores: 5000 with a shift of 2 becomes 1250. A shift
// of 32 or more gives 0 without shifting, and the value is taken as 64 bits so that a large
// unsigned setting is capped and does not turn negative.
int32_t shiftedBeam(const Decoder* d, int64_t value) {
  if (d->shift >= 32) return 0;
  return int32_t(std::min<int64_t>(value >> d->shift, INT32_MAX));
}

using decodermod::recomputeTrailing;

// Works on a partly allocated set as well, which takeNetwork relies on when an allocation fails.
// Pointers and counts are cleared, so a second call does nothing. The network itself is borrowed
// and only forgotten.
void freeTables(Decoder* d) {
  HeapHandle heap = heapOf(d);
  for (void* table : {static_cast<void*>(d->startEntries), static_cast<void*>(d->activeBounds),
                      static_cast<void*>(d->activeLinks), static_cast<void*>(d->entrySlots),
                      static_cast<void*>(d->recombination)}) {
    if (table) heap_Free(heap, table);
  }
  d->startEntries = nullptr;
  d->activeBounds = nullptr;
  d->activeLinks = nullptr;
  d->entrySlots = nullptr;
  d->recombination = nullptr;
  d->startCount = d->linkCount = d->entryCount = d->bitmapBytes = 0;
  d->highestState = 0;
  d->network = nullptr;
}

// Drops the search state and the tables of the network in use: the search
// first, since its tokens and records point into the tables.
void dropNetwork(Decoder* d) {
  releaseSearchState(d);
  freeTables(d);
}

// A network whose tables hold together: bounds in order, successors and
// pronunciation ends that name entries, pronunciations that end inside the
// element array with their entry number.
bool networkSound(const WordNetwork* n, uint32_t* highestState) {
  const uint32_t count = n->entryCount;
  if (count == 0 || !n->entryFlags || !n->elements || !n->penalties || !n->successors || !n->pronunciations ||
      !n->activation)
    return false;
  // Each of these two arrays starts with its own count + 1 bounds, followed by the contents they
  // index. With 3 entries the bounds take places 0 to 3, so the first bound must be 4.
  const uint32_t* s = n->successors;
  const uint32_t* p = n->pronunciations;
  // A table without links may keep all its bounds at 0 (the two-pass mode's word loop).
  if ((s[0] != count + 1 && s[0] != s[count]) || p[0] != count + 1) return false;
  for (uint32_t e = 0; e < count; ++e)
    if (s[e + 1] < s[e] || p[e + 1] < p[e]) return false;
  for (uint32_t i = s[0]; i < s[count]; ++i)
    if (s[i] >= count) return false;
  *highestState = 0;
  for (uint32_t e = 0; e < count; ++e) {
    for (uint32_t i = p[e]; i < p[e + 1]; ++i) {
      uint32_t x = p[i];
      for (;; ++x) {
        // Tested before the element is read, so a pronunciation without an end bit stops at the
        // end of the array.
        if (x >= n->elementCount) return false;
        *highestState = std::max<uint32_t>(*highestState, uint32_t(n->elements[x]) >> kWordNetStateShift);
        if (n->elements[x] & kWordNetEndBit) break;
      }
      // The two elements after the last one hold the entry number, low half first: 2 then 1 is
      // entry 65538. Both must lie inside the array, since entryOf and entryAfter read them during
      // the search without a check.
      if (x + 2 >= n->elementCount || entryAfter(n->elements + x) != e) return false;
    }
  }
  return true;
}

// Asks for at least one element, so a network without start entries or links still gets a table
// and null can only mean out of memory.
void* alloc(Decoder* d, size_t count, size_t size) {
  void* table = heap_Alloc(heapOf(d), std::max<size_t>(count, 1) * size);
  if (!table) outOfMemory(d);
  return table;
}

// Packs the links to active successors together, so that entry e's links run from activeBounds[e]
// up to activeBounds[e + 1]; equal bounds mean none. Needs d->network and the tables in place.
void rebuildActiveLists(Decoder* d) {
  const WordNetwork& n = *d->network;
  ActiveLink* at = d->activeLinks;
  for (uint32_t e = 0; e < d->entryCount; ++e) {
    d->activeBounds[e] = at;
    for (uint32_t i = n.successors[e]; i < n.successors[e + 1]; ++i) {
      const uint32_t s = n.successors[i];
      // The position counts all links, active or not, so a link keeps its recombination slot
      // whatever the activation. If the first bound is 4, the link at index 6 has position 2, and
      // with 3 start entries its slot is 5.
      if (wordnet_IsActive(n.activation, s)) *at++ = {s, i - n.successors[0]};
    }
  }
  d->activeBounds[d->entryCount] = at;
}

// The old network is dropped before the new one is checked, so after a refusal or a failed
// allocation the decoder has no network and activate answers 0. The new network stays borrowed and
// must outlive its use here.
int takeNetwork(Decoder* d, const WordNetwork* n) {
  dropNetwork(d);
  uint32_t highest = 0;
  if (!n || !networkSound(n, &highest)) return 0;
  const uint32_t count = n->entryCount;
  uint32_t starts = 0;
  for (uint32_t e = 0; e < count; ++e) starts += (n->entryFlags[e] & kEntryStart) ? 1 : 0;
  const uint32_t links = n->successors[count] - n->successors[0];
  d->startEntries = static_cast<uint32_t*>(alloc(d, starts, sizeof(uint32_t)));
  d->activeBounds = static_cast<ActiveLink**>(alloc(d, size_t(count) + 1, sizeof(ActiveLink*)));
  d->activeLinks = static_cast<ActiveLink*>(alloc(d, size_t(links) + 1, sizeof(ActiveLink)));
  d->entrySlots = static_cast<EntryRecord**>(alloc(d, size_t(count) + 1, sizeof(EntryRecord*)));
  // One slot for each start entry, then one for each link of the network, including links that are
  // inactive now, so a new activation needs no reallocation.
  d->recombination = static_cast<void**>(alloc(d, size_t(starts) + links, sizeof(void*)));
  if (!d->startEntries || !d->activeBounds || !d->activeLinks || !d->entrySlots || !d->recombination) {
    freeTables(d);
    return 0;
  }
  d->network = n;
  d->variantA = n->kind == kWordNetSecondPass;
  d->entryCount = count;
  // One bit per entry, rounded up to whole bytes: 8 entries take 1 byte, 9 take 2.
  d->bitmapBytes = (count - 1) / 8 + 1;
  d->startCount = starts;
  d->linkCount = links;
  d->highestState = highest;
  for (uint32_t e = 0, k = 0; e < count; ++e)
    if (n->entryFlags[e] & kEntryStart) d->startEntries[k++] = e;
  std::memset(d->entrySlots, 0, (size_t(count) + 1) * sizeof(EntryRecord*));
  std::memset(d->recombination, 0, (size_t(starts) + links) * sizeof(void*));
  rebuildActiveLists(d);
  if (d->scorer) d->cache = d->scoreCacheOf(d->scorer, &d->cacheStates);
  d->module.process = &asrspill_Decoder2Process;
  return 1;
}

// Messages 28 and 30: change the activation bitmap, set the always-active
// entries again, rebuild the active lists and restart the search.
int activate(Decoder* d, const uint32_t* list, int32_t count, bool deactivate) {
  if (!d->network) return 0;
  // This is the network's own bitmap, changed in place, so the activation stays with the network
  // when the decoder lets go of it.
  uint8_t* bitmap = d->network->activation;
  const uint32_t n = d->entryCount;
  auto set = [&](uint32_t e, bool on) {
    // Entry numbers outside the network are ignored and do not fail the message.
    if (e >= n) return;
    // The highest bit comes first: entry 10 is mask 0x20 of byte 1.
    if (on) bitmap[e / 8] = uint8_t(bitmap[e / 8] | (0x80u >> (e % 8)));
    else bitmap[e / 8] = uint8_t(bitmap[e / 8] & ~(0x80u >> (e % 8)));
  };
  // The sign of the count selects a mode and its magnitude is the list's length. Negating in 64
  // bits keeps the lowest 32-bit value from overflowing.
  const uint32_t listed = uint32_t(count < 0 ? -int64_t(count) : int64_t(count));
  if (deactivate) {
    if (!list) std::memset(bitmap, 0, d->bitmapBytes);
    else for (uint32_t i = 0; i < listed; ++i) set(list[i], false);
  } else if (!list) {
    // Without a list, a count of 0 leaves no entry active and any other count activates them all.
    // Clearing first also keeps the unused bits of the last byte at 0.
    std::memset(bitmap, 0, d->bitmapBytes);
    if (count != 0) for (uint32_t e = 0; e < n; ++e) set(e, true);
  } else {
    // A positive count replaces the active set, a negative one adds to it: -2 activates two more
    // entries.
    if (count > 0) std::memset(bitmap, 0, d->bitmapBytes);
    for (uint32_t i = 0; i < listed; ++i) set(list[i], true);
  }
  for (uint32_t e = 0; e < n; ++e)
    if (!(d->network->entryFlags[e] & kEntryActivatable)) set(e, true);
  rebuildActiveLists(d);
  return startSearch(d) ? 1 : 0;
}

int takeLangData(Decoder* d, const LangData* ld) {
  if (!ld) return 0;
  const LangDataSlots& s = ld->slots;
  d->skip = uint16_t(s.value270(ld));   // chunk 0x270
  // Set before the two limits below, which are narrowed by this shift to stay comparable with the
  // scores.
  d->shift = asrspill_ScorerShiftAddend(ld);  // the scorer's scores are this many bits narrower
  d->beam.maxBeam = shiftedBeam(d, d->beam.maxBeam);
  // A shift of 32 or more is answered directly with the value a long arithmetic shift ends at, -1
  // or 0. Smaller shifts round down: -100 with a shift of 3 gives -13.
  d->pruningOffset = d->shift >= 32 ? (d->pruningOffset < 0 ? -1 : 0) : (d->pruningOffset >> d->shift);
  return decodermod::takeLangData(d, ld);
}

int configure(Decoder* d, const DecoderConfig* c) {
  d->target = c->accuracy;
  d->oneStepTarget = c->oneStepTarget;
  d->maxNBest = c->maxNBest;
  d->trailingMode = c->trailingSilenceMode != 0;
  d->trailingMs = c->minTrailingSilence;
  recomputeTrailing(d);
  // Only the maximum changes here. The running beam takes it over in wordnet_BeamReset, or is held
  // to it by wordnet_BeamControl once the controller is on.
  d->beam.maxBeam = shiftedBeam(d, c->initialBeam);
  return 1;
}

void report(const Decoder* d, DecoderConfig* c) {
  c->accuracy = d->target;
  c->oneStepTarget = d->oneStepTarget;
  c->maxNBest = d->maxNBest;
  c->trailingSilenceMode = d->trailingMode;
  c->minTrailingSilence = d->trailingMs;
  c->initialBeam = uint32_t(d->beam.maxBeam);
  c->setFlags = 0;
}

// The search goes before the tables because its records point into them. The release stack's
// blocks return to the frame pool's free list, not to the heap.
void destroy(Decoder* d) {
  releaseSearch(d);
  freeTables(d);
  if (d->anchor) {
    for (StackBlock* b = d->anchor; b;) {
      // Read before the block is given back, since from then on it belongs to the free list.
      StackBlock* next = b->forward;
      give(d, b, kSmallWords);
      b = next;
    }
  }
  d->anchor = d->top = nullptr;
}

// Releasing the network leaves no token or record pointing into its tables;
// a failed stop keeps the network for the next start.
constexpr decodermod::ModuleParts<Decoder> kParts{
    &asrspill_Decoder2Process, &idleStep, &startSearch, &finishSearch, false, &configure, &report,
    &dropNetwork, &destroy};

}  // namespace
}  // namespace wordnet

using namespace wordnet;

extern "C" {

// The module starts with the idle step; takeNetwork installs the real process function once a
// network has been accepted.
TosModule* asrspill_Decoder2Create(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, kDecoderInputCount, 0, &idleStep, &asrspill_Decoder2Init,
                          &asrspill_Decoder2Message, sizeof(Decoder));
}

int asrspill_Decoder2Init(TosModule* module) {
  Decoder* d = of(module);
  const TosContext* c = &module->context;
  decodermod::initCommon(d, kDefaultTrailingSilence);
  d->maxNBest = uint32_t(tos_GetParam(c, kDecoderParamMaxNBest, kDefaultMaxNBest));
  d->target = uint32_t(tos_GetParam(c, kDecoderParamTarget, kDefaultTarget));
  // Percent become 128ths, rounded down: the default 20 gives 25. With the slope's own factor of
  // 128 this makes the 14 bits that wordnet_BeamControl shifts out again.
  d->beam.gain = int32_t(int64_t(tos_GetParam(c, kDecoderParamBeamGain, kDefaultGain)) * 128 / 100);
  d->beam.maxBeam = tos_GetParam(c, kDecoderParamMaxBeam, kDefaultMaxBeam);
  d->beam.beam = d->beam.maxBeam;
  d->pruningOffset = tos_GetParam(c, kDecoderParamPruningOffset, kDefaultPruningOffset);
  d->result = {};
  return 0;
}

// The meaning of data and arg depends on the message: a list and a signed count for the activation
// messages, two optional output addresses for the query, a borrowed object for language data and
// network. Other messages go to the shared handler, which gets this decoder's own functions
// through kParts.
int asrspill_Decoder2Message(TosModule* module, uint8_t message, TosArg data, TosArg arg) {
  Decoder* d = of(module);
  switch (message) {
    case kDecoderMsgSetActive:
      return activate(d, reinterpret_cast<const uint32_t*>(data), int32_t(arg), false);
    case kDecoderMsgDeactivate:
      return activate(d, reinterpret_cast<const uint32_t*>(data), int32_t(arg), true);
    case kDecoderMsgGetActive:
      // Hands out the network's bitmap itself, not a copy, so the caller sees later activations
      // and may use it only while the network lives.
      if (data) *reinterpret_cast<uint8_t**>(data) = d->network ? d->network->activation : nullptr;
      if (arg) *reinterpret_cast<uint32_t*>(arg) = d->bitmapBytes;
      return 1;
    case kDecoderMsgLangData:
      return takeLangData(d, reinterpret_cast<const LangData*>(data));
    case kDecoderMsgNetwork:
      return takeNetwork(d, reinterpret_cast<const WordNetwork*>(data));
    default:
      return decodermod::sharedMessage(d, message, data, arg, kParts);
  }
}

}  // extern "C"
