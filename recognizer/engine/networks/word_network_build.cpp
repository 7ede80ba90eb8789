// The first-pass word network of the one-pass and two-pass modes: every
// pronunciation of every entry of the installed image, expanded into the
// language data's model states, each followed by the end element and the
// entry number; the activation bitmap; the pronunciation boundaries; and in
// mode 3 the view without successors that the two-pass result code reads.
//
// The element array is sized exactly by a counting expansion of every item
// before anything is written, and the items are expanded straight into it.
#include "recognizer/engine/ctxdata/ctximage_layout.h"
#include "recognizer/engine/networks/net_build_internal.h"

namespace {

using netbuild::Item;
using netbuild::Language;

// The image's arrays as the network reads them; arrays a compact copy
// dropped are null.
struct ImageParts {
  uint32_t entries;
  NetItemPool items;
  const uint32_t* entryItems;  // array A: N + 1 entry bounds, then the item starts
  const uint8_t* flags;        // array B
  bool byteFlags;              // array B of a byte-pool image: one byte per entry
  const uint32_t* successors;  // array C
};

bool readImage(const ContextImageAccessor* image, ImageParts* out) {
  if (!image || !image->image || !ctxdata_ImageIsValid(image)) return false;
  ctximage::Layout layout;
  // The image was checked when its context was made; its size word bounds it.
  if (!ctximage::readLayout(image->image, ctxdata_ImageGetSize(image), false, &layout)) return false;
  const auto* base = static_cast<const uint8_t*>(image->image);
  out->entries = layout.entries;
  out->entryItems = reinterpret_cast<const uint32_t*>(base + layout.aOffset);
  out->items = {base + kCtxHeaderBytes, layout.bytePool, out->entryItems + layout.entries + 1, layout.items};
  out->flags = layout.hasFlags ? base + layout.bOffset : nullptr;
  out->byteFlags = layout.bytePool;
  out->successors = layout.hasBounds ? reinterpret_cast<const uint32_t*>(base + layout.cOffset) : nullptr;
  return out->entries > 0;
}

// First scan: every item's state count, checked against what the records
// can hold; false for an item the network cannot represent.
bool countItems(const Language& lang, const NetItemPool& items, uint32_t pad, uint32_t* counts, uint64_t* total) {
  *total = 0;
  for (uint32_t k = 0; k < items.count; ++k) {
    const Item item = netbuild::itemAt(items, k);
    uint32_t n = item.units.count;
    if (item.phonetic) {
      // Pronunciation boundaries and unit keys hold units in bytes.
      for (uint32_t i = 0; i < item.units.count; ++i) {
        if (item.units.at(i) > 0xFF) return false;
      }
      n = netbuild::expandItem(lang, item.units, pad, nullptr, 0);
    }
    if (n > 0xFFFF) return false;  // a boundary's state count is 16 bits
    counts[k] = n;
    *total += n + kWordNetTrailer;
  }
  return *total <= 0x7FFFFFFF;
}

// A state the network can name and the scorer can score.
bool stateFits(const Language& lang, uint32_t state) {
  return state <= kWordNetMaxState && state < lang.stateCount;
}

// Writes item k's states times 4 at `out` (room for exactly `count`).
bool writeStates(const Language& lang, const Item& item, uint32_t pad, uint16_t* out, uint32_t count) {
  if (item.phonetic) {
    if (netbuild::expandItem(lang, item.units, pad, out, count) != count) return false;
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = uint16_t(item.units.at(i));
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!stateFits(lang, out[i])) return false;
    out[i] = uint16_t(out[i] << kWordNetStateShift);
  }
  return true;
}

// The network's entry flags and successor table: the image's own, or
// copies of the instance's where the image lacks them or keeps flags as bytes.
bool takeImageArrays(RecognizerInstance* in, const ImageParts& img, WordNetwork* net) {
  const uint32_t n = img.entries;
  if (img.flags && !img.byteFlags) {
    net->entryFlags = reinterpret_cast<const uint16_t*>(img.flags);
  } else {
    in->ownedEntryFlags = static_cast<uint16_t*>(netbuild::allocateZeroed(in, n, sizeof(uint16_t)));
    if (!in->ownedEntryFlags) return false;
    for (uint32_t e = 0; img.flags && e < n; ++e) in->ownedEntryFlags[e] = img.flags[e];
    net->entryFlags = in->ownedEntryFlags;
  }
  if (img.successors) {
    net->successors = img.successors;
  } else {
    // No successor links: every entry's range is empty.
    in->ownedSuccessors = static_cast<uint32_t*>(netbuild::allocateZeroed(in, size_t(n) + 1, sizeof(uint32_t)));
    if (!in->ownedSuccessors) return false;
    net->successors = in->ownedSuccessors;
  }
  return true;
}

// Fills the pronunciation table and the element array (sized from
// `counts`). The table mirrors the image's entry-item table: entry e's
// pronunciations are its items, in order.
bool writePronunciations(const Language& lang, const ImageParts& img, uint32_t pad, const uint32_t* counts,
                         WordNetwork* net) {
  const uint32_t n = img.entries;
  for (uint32_t e = 0; e <= n; ++e) net->pronunciations[e] = img.entryItems[e];
  net->pronunciations[n + 1] = 0;
  uint32_t at = 0;
  for (uint32_t e = 0; e < n; ++e) {
    for (uint32_t p = img.entryItems[e]; p < img.entryItems[e + 1]; ++p) {
      const uint32_t k = p - (n + 1);
      if (!writeStates(lang, netbuild::itemAt(img.items, k), pad, net->elements + at, counts[k])) return false;
      at += counts[k];
      net->elements[at++] = uint16_t((lang.garbageEntry << kWordNetStateShift) | kWordNetEndBit);
      net->elements[at++] = uint16_t(e & 0xFFFF);
      net->elements[at++] = uint16_t(e >> 16);
      net->pronunciations[p + 1] = at;
    }
  }
  return true;
}

bool buildMode3View(RecognizerInstance* in, const WordNetwork* net) {
  auto* view = static_cast<WordNetwork*>(netbuild::allocate(in, sizeof(WordNetwork)));
  if (!view) return false;
  *view = *net;
  in->mode3View = view;
  in->decoderConfig.oneStepTarget = kMode3OneStepTarget;
  const uint32_t n = net->entryCount;
  view->penalties = static_cast<int16_t*>(netbuild::allocateZeroed(in, n, sizeof(int16_t)));
  if (!view->penalties) return false;
  auto* flags = static_cast<uint16_t*>(netbuild::allocate(in, size_t(n) * sizeof(uint16_t)));
  if (!flags) return false;
  for (uint32_t e = 0; e < n; ++e) flags[e] = (net->entryFlags[e] & kCtxEntryActivatable) ? kMode3ViewFlags : 0;
  view->entryFlags = flags;
  view->successors = static_cast<uint32_t*>(netbuild::allocateZeroed(in, size_t(n) + 1, sizeof(uint32_t)));
  return view->successors != nullptr;
}

bool build(RecognizerInstance* in, const ImageParts& img, const Language& lang, uint32_t pad) {
  const uint32_t n = img.entries, m = img.items.count;
  auto* net = static_cast<WordNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(WordNetwork)));
  if (!net) return false;
  in->wordNetwork = net;
  in->secondPassEntryMap = nullptr;

  uint64_t total = 0;
  auto* counts = static_cast<uint32_t*>(netbuild::allocate(in, size_t(m ? m : 1) * sizeof(uint32_t)));
  if (!counts) return false;
  if (!countItems(lang, img.items, pad, counts, &total)) {
    heap_Free(in->heap, counts);
    return false;
  }
  net->pronunciations = static_cast<uint32_t*>(netbuild::allocate(in, (size_t(n) + m + 2) * sizeof(uint32_t)));
  net->elements = static_cast<uint16_t*>(netbuild::allocate(in, size_t(total ? total : 1) * sizeof(uint16_t)));
  const bool written = net->pronunciations && net->elements && writePronunciations(lang, img, pad, counts, net);
  heap_Free(in->heap, counts);
  if (!written || !takeImageArrays(in, img, net)) return false;

  net->penalties = static_cast<int16_t*>(netbuild::allocate(in, size_t(n) * sizeof(int16_t)));
  if (!net->penalties) return false;
  for (uint32_t e = 0; e < n; ++e) {
    net->penalties[e] = (net->entryFlags[e] & kCtxEntryActivatable) ? in->activationPenalty : 0;
  }
  if (asrspill_InitActivationBits(in, net, n) != 0) return false;
  net->elementCount = uint32_t(total);
  net->entryCount = n;
  net->kind = kWordNetFirstPass;
  if (asrspill_BuildPronBoundaries(in, &img.items, net->pronunciations + n + 1, m) != 0) return false;
  if (in->mode != kAsrModeTwoPass) {
    in->mode3View = nullptr;
    return true;
  }
  return buildMode3View(in, net);
}

}  // namespace

extern "C" {

uint32_t asrspill_BuildWordNetwork(RecognizerInstance* in, const ContextImageAccessor* image) {
  ImageParts img;
  Language lang;
  if (!readImage(image, &img) || !netbuild::readLanguage(in->langData, &lang)) return 1;
  // The end element names the garbage entry as its state.
  if (lang.garbageEntry >= lang.entryCount || !stateFits(lang, lang.garbageEntry)) return 1;
  if (build(in, img, lang, netbuild::padUnit(in, lang))) return 0;
  asrspill_ReleaseNetworks(in);
  return 1;
}

uint32_t asrspill_InitActivationBits(RecognizerInstance* in, WordNetwork* net, uint32_t entryCount) {
  if (entryCount == 0) return 1;
  const uint32_t bytes = (entryCount - 1) / 8 + 1;
  net->activation = static_cast<uint8_t*>(netbuild::allocate(in, bytes));
  if (!net->activation) return 1;
  if (in->reduceNextActivation) {
    for (uint32_t i = 0; i < bytes; ++i) net->activation[i] = 0;
    in->reduceNextActivation = 0;
    return 0;
  }
  for (uint32_t i = 0; i + 1 < bytes; ++i) net->activation[i] = 0xFF;
  net->activation[bytes - 1] = uint8_t(0xFFu << ((8 - entryCount % 8) % 8));
  return 0;
}

}  // extern "C"
