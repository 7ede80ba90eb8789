// The pronunciation boundaries of the first-pass word network: for every
// pronunciation, where it starts, its edge units and how many of its states
// its first and last phoneme yield at the word's edges, so that a second
// pass can rebuild the word's edges in its neighbours' context.
#include "recognizer/engine/networks/net_build_internal.h"

namespace {

using netbuild::Item;
using netbuild::Language;

constexpr uint32_t kLongItem = 4;  // phonemes from which only the edges are kept
constexpr uint32_t kWordStart = 1, kWordEnd = 2;

// The states one unit yields between its neighbours at a word edge.
uint32_t edgeStates(const Language& lang, uint32_t left, uint32_t unit, uint32_t right, uint32_t edge) {
  const uint8_t window[3] = {uint8_t(left), uint8_t(unit), uint8_t(right)};
  return lang.ld->slots.expandKey(lang.ld, window, edge, nullptr, nullptr);
}

bool fill(const Language& lang, uint32_t pad, const Item& item, uint32_t start, uint32_t end, PronBoundary* b) {
  *b = PronBoundary{};
  b->start = start;
  const uint32_t states = end - start - kWordNetTrailer;
  if (states > 0xFFFF) return false;
  b->stateCount = uint16_t(states);
  if (!item.phonetic) {
    b->edgeKind = 1;
    b->edgeUnits[0] = lang.neutral;
    return true;
  }
  const netbuild::ItemUnits& u = item.units;
  uint32_t head = 0, tail = 0;
  for (uint32_t i = 0; i < u.count; ++i) {
    if (u.at(i) > 0xFF) return false;  // edge units are bytes
  }
  if (u.count < kLongItem) {
    b->edgeKind = uint8_t(u.count);
    for (uint32_t i = 0; i < u.count; ++i) b->edgeUnits[i] = uint8_t(u.at(i));
    head = netbuild::expandItem(lang, u, pad, nullptr, 0);
  } else {
    const uint32_t n = u.count;
    b->edgeKind = kLongItem;
    b->edgeUnits[0] = uint8_t(u.at(0));
    b->edgeUnits[1] = uint8_t(u.at(1));
    b->edgeUnits[2] = uint8_t(u.at(n - 2));
    b->edgeUnits[3] = uint8_t(u.at(n - 1));
    head = edgeStates(lang, pad, u.at(0), u.at(1), kWordStart);
    tail = edgeStates(lang, u.at(n - 2), u.at(n - 1), pad, kWordEnd);
  }
  if (head > 0xFF || tail > 0xFF) return false;  // the counts are bytes
  b->headStates = uint8_t(head);
  b->tailStates = uint8_t(tail);
  return true;
}

}  // namespace

extern "C" {

uint32_t asrspill_BuildPronBoundaries(RecognizerInstance* in, const NetItemPool* items, const uint32_t* offsets,
                                      uint32_t count) {
  Language lang;
  if (!netbuild::readLanguage(in->langData, &lang)) return 1;
  auto* b = static_cast<PronBoundary*>(netbuild::allocate(in, size_t(count ? count : 1) * sizeof(PronBoundary)));
  if (!b) return 1;
  in->pronBoundaries = b;
  const uint32_t pad = netbuild::padUnit(in, lang);
  for (uint32_t k = 0; k < count; ++k) {
    if (!fill(lang, pad, netbuild::itemAt(*items, k), offsets[k], offsets[k + 1], &b[k])) {
      heap_Free(in->heap, b);
      in->pronBoundaries = nullptr;
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
