// Checks of the small chunks the slots read, the nearest-entry tables of
// chunk 0x600 and the "w_" name run of the phoneme symbols.
#include "recognizer/engine/langdata/langdata_internal.h"

namespace langdata {

namespace {

enum : uint32_t { kNoEntry = 0xFFFFFFFFu, kWeightScale = 80 };

// A present chunk holds at least `bytes`.
bool holds(const LangData* ld, uint32_t id, uint64_t bytes) {
  const Span s = chunk(ld, id);
  return !s || s.size >= bytes;
}

// Chunk 0x600: u16 phone count N, N candidate counts (bytes, padded to an
// even number), N u16 first-entry indices, then the entries: a weight byte
// followed by feature-length bytes.
struct NearestLayout {
  uint32_t phones;
  const uint8_t* counts;
  const uint8_t* firsts;
  const uint8_t* entries;
  uint64_t entryBytes;
  uint64_t entryCount;
};

bool nearestLayout(const LangData* ld, Span s, NearestLayout* out) {
  if (s.size < 2) return false;
  NearestLayout l;
  l.phones = u16(s.data);
  const uint64_t countsAt = 2, firstsAt = countsAt + ((uint64_t(l.phones) + 1) & ~uint64_t(1));
  const uint64_t entriesAt = firstsAt + 2 * uint64_t(l.phones);
  if (entriesAt > s.size) return false;
  l.counts = s.data + countsAt;
  l.firsts = s.data + firstsAt;
  l.entries = s.data + entriesAt;
  l.entryBytes = 1 + uint64_t(inventoryWord(ld, 15));
  l.entryCount = (s.size - entriesAt) / l.entryBytes;
  *out = l;
  return true;
}

}  // namespace

bool checkFrontEndChunks(LangData* ld) {
  if (!holds(ld, kLdLanguageBlock, kLdLanguageBlockBytes) || !holds(ld, kLdRate, 8) ||
      !holds(ld, kLdFrontEndOption, 4) || !holds(ld, kLdValue220, 4) || !holds(ld, kLdGarbageSwitch, 2) ||
      !holds(ld, kLdValue270, 2) || !holds(ld, kLdScorerScale, 4)) {
    return false;
  }
  // Priors: u32 D, D u32 second moments, D i16 means.
  const Span priors = chunk(ld, kLdPriors);
  if (priors && (priors.size < 4 || priors.size < 4 + 6 * uint64_t(u32(priors.data))))
    return false;
  // Projection: u16 P, u16 D + 1, two u16 shifts, P rows of D + 1 i16.
  const Span projection = chunk(ld, kLdProjection);
  if (projection && (projection.size < 8 ||
                     projection.size < 8 + 2 * uint64_t(u16(projection.data)) * u16(projection.data + 2))) {
    return false;
  }
  // Phoneme tables: u16 symbol count, u16 replacement count, u16 symbol width.
  const Span phonemes = chunk(ld, kLdPhonemes);
  if (phonemes) {
    const Span header = subChunk(ld, phonemes, kLdPhonemeHeader);
    const Span symbols = subChunk(ld, phonemes, kLdPhonemeSymbols);
    if (header && header.size < 6) return false;
    if (header && symbols && symbols.size < uint64_t(u16(header.data)) * u16(header.data + 4)) return false;
  }
  return true;
}

bool readNearest(LangData* ld) {
  const Span s = chunk(ld, kLdNearest);
  if (!s) return true;
  NearestLayout l;
  if (!nearestLayout(ld, s, &l)) return false;
  for (uint32_t p = 0; p < l.phones; ++p) {
    if (uint64_t(u16(l.firsts + 2 * p)) + l.counts[p] > l.entryCount) return false;
  }
  ld->record.nearest = s.data;
  ld->record.nearestSize = s.size;
  return true;
}

uint32_t nearestEntry(const LangData* ld, const uint8_t* features, uint32_t phone) {
  NearestLayout l;
  if (!ld->record.nearest || !features ||
      !nearestLayout(ld, Span{ld->record.nearest, ld->record.nearestSize}, &l) || phone >= l.phones) {
    return kNoEntry;
  }
  const uint32_t first = u16(l.firsts + 2 * phone);
  uint32_t best = kNoEntry;
  uint64_t bestCost = 0;
  for (uint32_t k = 0; k < l.counts[phone]; ++k) {
    const uint8_t* e = l.entries + uint64_t(first + k) * l.entryBytes;
    uint64_t cost = uint64_t(e[0]) * kWeightScale;
    for (uint64_t b = 1; b < l.entryBytes; ++b) {
      const int32_t d = int32_t(features[b - 1]) - e[b];
      cost += uint64_t(d * d);
    }
    if (best == kNoEntry || cost < bestCost) {
      best = first + k;
      bestCost = cost;
    }
  }
  return best;
}

uint32_t wordNameRun(const LangData* ld, uint16_t* first, uint16_t* last) {
  *first = *last = 0xFFFF;
  const Span phonemes = chunk(ld, kLdPhonemes);
  const Span header = subChunk(ld, phonemes, kLdPhonemeHeader);
  const Span names = subChunk(ld, phonemes, kLdPhonemeSymbols);
  if (!header || !names) return 1;
  const uint32_t count = u16(header.data), width = u16(header.data + 4);
  if (width < 2) return 1;
  auto isWordName = [&](uint32_t i) { return names.data[i * width] == 'w' && names.data[i * width + 1] == '_'; };
  uint32_t i = 0;
  while (i < count && !isWordName(i)) ++i;
  if (i == count) return 1;
  const uint32_t start = i;
  while (i + 1 < count && isWordName(i + 1)) ++i;
  *first = uint16_t(start);
  *last = uint16_t(i);
  return 0;
}

}  // namespace langdata
