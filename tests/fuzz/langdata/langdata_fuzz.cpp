// Opens arbitrary bytes as language data and, when they are accepted, calls
// every slot over what they hand out.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Volatile, so the compiler must keep the reads whose results are added here; otherwise it could
// drop them as unused.
volatile uint32_t sink;

// Reads each of the n bytes, so a pointer or length that reaches outside its block shows up as a
// bad read. A null p reads nothing, whatever n is.
void touch(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; b && i < n; ++i) sink = sink + b[i];
}

void exercise(const LangData* ld) {
  const LangDataSlots& s = ld->slots;
  sink = s.isLanguageData(ld) + s.inventoryWord0(ld) + s.stateCount(ld) + s.inventoryWord10(ld) +
         s.nearestPhoneCount(ld) + uint32_t(s.activation[0](ld)) + s.featureLength(ld) + s.sampleRate(ld) +
         s.frameShift(ld) + s.frontEndOption(ld) + s.value220(ld) + s.garbageSwitch(ld) + s.value270(ld) +
         s.scorerOffset(ld) + s.scorerShiftAddend(ld) + s.featureFlags(ld, ~0u) + s.isBeyondEntries(ld, 3);
  for (auto w : s.inventoryWord) sink = sink + w(ld);
  touch(s.languageBlock(ld), 128);
  uint16_t first, last;
  sink = sink + s.wordNameRun(ld, &first, &last);
  // Unit strings over the first units, with every edge flag.
  const uint8_t units[] = {0, 1, 2, 3, 1, 0};
  const uint16_t wide[] = {0, 1, 2, 3, 1, 0};
  // Values 0 to 3 give each combination of the two low flag bits.
  for (uint32_t flags = 0; flags < 4; ++flags) {
    const uint32_t n = s.expandBytes(ld, units, 6, flags, nullptr, nullptr);
    // The extra element keeps the buffer non-null even when n is 0; a null buffer is how the call
    // above asks for the count alone.
    std::vector<uint16_t> out(n + 1);
    uint32_t count = 0;
    s.expandBytes(ld, units, 6, flags, out.data(), &count);
    s.expandRange16(ld, wide, wide + 6, 1, 2, flags, out.data(), uint32_t(out.size()), &count);
    s.expandRange8(ld, units, units + 6, 3, 0, flags, out.data(), uint32_t(out.size()), &count);
    const uint8_t window[] = {2, 1, 0};
    const uint32_t k = s.expandKey(ld, window, flags, nullptr, nullptr);
    std::vector<uint16_t> key(k + 1);
    s.expandKey(ld, window, flags, key.data(), &count);
    LangDataCandidate records[8];
    uint16_t states[160];
    // The 8 and 160 are the lengths of records and states and must change with those arrays.
    LangDataCandidateSet set{0, 8, 160, records, states};
    s.candidates(ld, window, flags & 1, flags, &set);
  }
  sink = sink + s.stringStateCount(ld, wide, 6);
  // Entries hold a feature vector each, so a long vector comes with a long chunk.
  std::vector<uint8_t> features(std::min<uint32_t>(s.featureLength(ld), ld->record.nearestSize) + 1, 7);
  // The bound is inclusive, so the phone number equal to the count is asked for as well.
  for (uint32_t phone = 0; phone <= s.nearestPhoneCount(ld); ++phone) {
    sink = sink + s.nearestEntry(ld, features.data(), phone);
  }
  const LangDataWarpTables* w = s.warpTables(ld);
  if (w->defaultClass) {
    // Elements are two bytes wide: 4 rows of dimension 3 make 24 bytes. Widening to size_t comes
    // before the multiplication by the dimension, so the product is not cut to a narrower type.
    touch(w->fineCodebook, 2 * size_t(w->fineCount) * w->dimension);
    touch(w->centroids, 2 * size_t(w->centroidCount) * w->dimension);
    for (uint32_t c = 0; c < w->centroidCount; ++c) touch(w->memberLists[c], 2 * size_t(w->memberCounts[c]));
    for (uint32_t g = 0; g < w->groupCount; ++g) {
      for (uint32_t e = 0; e < w->groups[g].entryCount; ++e) {
        touch(w->groups[g].entries[e].table, w->groups[g].entries[e].length);
      }
    }
  }
  uint32_t size = 0;
  const void* units800 = s.chunk(ld, 0x800, &size);
  // size goes in by value as the length of chunk 0x800, and its address receives the length of the
  // inner chunk.
  s.subChunk(ld, units800, size, 0x805, &size);
  uint32_t form = 0;
  s.frontEndTable502(ld, &form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  if (!started) return 0;
  const std::vector<uint8_t> block(data, data + size);  // aligned, and exactly `size` long
  LangData* ld = langdata_Open(qtest::objectHeap(), block.empty() ? nullptr : block.data(), block.size());
  if (ld) exercise(ld);
  langdata_Close(qtest::objectHeap(), ld);
  return 0;
}
