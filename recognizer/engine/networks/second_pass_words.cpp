// The second-pass word network of the one-pass mode, built from the first
// pass's N-best paths over the lattice of second_pass_lattice.h: every copy
// of a word takes its first-pass states with the edge units expanded again
// in its cross-word context. Also the one-step target of a second-pass
// network and its release.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/networks/second_pass_lattice.h"

namespace {

using secondpass::Copy;
using secondpass::WordSource;
using secondpass::Words;

// Supplies the lattice with words from the first pass and looks after the finished second-pass
// network. The build entry point releases the old network, reads the result paths back into entry
// numbers and hands them to secondpass::install with a FirstPassWords source. That source answers
// from the first-pass network and the instance's pronunciation boundaries, expanding edge units
// anew for each copy's neighbours. install in turn calls the estimate on success and the release
// on failure.
constexpr uint32_t kWordStart = 1, kWordEnd = 2, kBothEdges = 3, kLongItem = 4;
constexpr uint32_t kExpandRoom = 1024;

bool readWords(const WordNetwork* net, const Decoder2Result* result, Words* out) {
  for (const PathRecord* p = result ? result->firstPath : nullptr; p; p = p->next) {
    std::vector<uint32_t> words;
    for (const PathItem* it = p->first; it; it = it->next) {
      // The item points at a pronunciation's last state, and the entry number lies in the two
      // elements after it, so both must be in range. The sum is taken in 64 bits so that it cannot
      // overflow.
      if (it->element < 0 || uint64_t(it->element) + 2 >= net->elementCount) return false;
      const uint32_t e = uint32_t(net->elements[it->element + 1]) | uint32_t(net->elements[it->element + 2]) << 16;
      // An entry without pronunciations would add no nodes to the lattice, so the whole result is
      // refused.
      if (e >= net->entryCount || net->pronunciations[e + 1] == net->pronunciations[e]) return false;
      words.push_back(e);
    }
    if (!words.empty()) out->push_back(std::move(words));
  }
  return !out->empty();
}

// The words of the one-pass mode: first-pass entries, their pronunciations
// those of the first-pass network, with the pronunciation boundaries.
class FirstPassWords : public WordSource {
 public:
  FirstPassWords(const RecognizerInstance* in, const netbuild::Language& lang)
      : in_(in), lang_(lang), fp_(in->wordNetwork) {}

  uint32_t prons(uint32_t e) const override { return fp_->pronunciations[e + 1] - fp_->pronunciations[e]; }
  // The element offsets follow entryCount + 1 word offsets. Taking those off numbers
  // pronunciations from 0, as pronBoundaries is indexed: with 3 entries, a stored 4 is
  // pronunciation 0.
  uint32_t firstPron(uint32_t e) const override { return fp_->pronunciations[e] - (fp_->entryCount + 1); }
  uint8_t firstUnit(uint32_t pron) const override { return boundary(pron).edgeUnits[0]; }
  uint8_t lastUnit(uint32_t pron) const override {
    const PronBoundary& b = boundary(pron);
    // For kinds 1 to 3 the kind is the number of units held, and kind 4 holds the first two and
    // the last two. Kind 2 thus ends at index 1 and kind 4 at index 3.
    return b.edgeUnits[b.edgeKind ? b.edgeKind - 1 : 0];
  }
  // Not before a word that begins with the start word's first state.
  bool startMayPrecede(uint32_t pron, uint32_t startPron) const override {
    return firstState(pron) != firstState(startPron);
  }
  uint16_t entryFlags(uint32_t e) const override { return fp_->entryFlags[e]; }

  // One unit's states in its window, written only when they fit `out`
  // (kExpandRoom); the count either way.
  uint32_t edge(uint8_t a, uint8_t b, uint8_t c, uint32_t flag, uint16_t* out) const {
    const uint8_t window[3] = {a, b, c};
    // The first call passes no output and only counts, so the buffer is not touched when the
    // states would not fit.
    const uint32_t n = lang_.ld->slots.expandKey(lang_.ld, window, flag, nullptr, nullptr);
    if (n <= kExpandRoom) lang_.ld->slots.expandKey(lang_.ld, window, flag, out, nullptr);
    return n;
  }

  // Appends (or with a null `out`, counts) one copy's states, times 4.
  bool units(const Copy& x, std::vector<uint16_t>* out) const override {
    const PronBoundary& r = boundary(x.pron);
    uint16_t buffer[kExpandRoom];
    auto appendExpanded = [&](uint32_t n) {
      if (n > kExpandRoom) return false;
      for (uint32_t i = 0; i < n; ++i) out->push_back(uint16_t(buffer[i] << kWordNetStateShift));
      return true;
    };
    const uint16_t* firstPass = fp_->elements + r.start;
    // Only the edge units depend on the neighbours, so the middle is copied as it stands, already
    // shifted. With 30 states, 3 in the head and 4 in the tail, 23 are copied from index 3 on.
    if (r.edgeKind == kLongItem) {
      if (r.headStates + r.tailStates > r.stateCount) return false;
      const uint32_t middle = r.stateCount - r.headStates - r.tailStates;
      // Head and tail share the buffer, so the head must be appended before the tail is expanded.
      if (!appendExpanded(edge(x.left, r.edgeUnits[0], r.edgeUnits[1], kWordStart, buffer))) return false;
      out->insert(out->end(), firstPass + r.headStates, firstPass + r.headStates + middle);
      return appendExpanded(edge(r.edgeUnits[2], r.edgeUnits[3], x.right, kWordEnd, buffer));
    }
    // A short word is expanded whole, since its units all lie within reach of an edge.
    if (r.headStates != 0) {
      const uint8_t* u = r.edgeUnits;
      const uint32_t n = lang_.ld->slots.expandRange8(lang_.ld, u, u + r.edgeKind, x.left, x.right, kBothEdges,
                                                      buffer, kExpandRoom, nullptr);
      return appendExpanded(n);
    }
    // Without head states there is nothing to expand, and the first-pass states serve in any
    // context.
    out->insert(out->end(), firstPass, firstPass + r.stateCount);
    return true;
  }

 private:
  const PronBoundary& boundary(uint32_t pron) const { return in_->pronBoundaries[pron]; }
  uint16_t firstState(uint32_t pron) const { return fp_->elements[boundary(pron).start]; }

  const RecognizerInstance* in_;
  const netbuild::Language& lang_;
  const WordNetwork* fp_;
};

bool active(const WordNetwork* net, uint32_t e) { return wordnet_IsActive(net->activation, e); }

}  // namespace

extern "C" {

uint32_t asrspill_BuildSecondPassWords(RecognizerInstance* in) {
  asrspill_ReleaseSecondPass(in);
  netbuild::Language lang;
  Words words;
  const WordNetwork* fp = in->wordNetwork;
  if (!fp || !in->pronBoundaries || !netbuild::readLanguage(in->langData, &lang) ||
      !readWords(fp, static_cast<const Decoder2Result*>(in->secondPassResult), &words)) {
    return 1;
  }
  // The source keeps a reference to lang and the temporary lives until install returns, so neither
  // may be held on to after that.
  return secondpass::install(in, FirstPassWords(in, lang), words);
}

// Returns the largest of six times the widest successor count, 50 times the average count and
// twice (entries + 25 x maxNBest), capped at 10000. For 40 entries, 80 successors, a widest count
// of 5 and maxNBest 10 these are 30, 100 and 580, giving 580.
uint32_t asrspill_EstimateSecondPassAccuracy(const RecognizerInstance* in, uint32_t activeOnly) {
  if (!in || in->magic != kAsrInstanceMagic) return 5;
  if (in->mode == kAsrModeTwoPass) return 1500;
  const WordNetwork* net = in->secondPassNetwork;
  uint64_t entries = 0, total = 0, widest = 0;
  for (uint32_t e = 0; net && e < net->entryCount; ++e) {
    if (activeOnly && !active(net, e)) continue;
    ++entries;
    uint64_t count = 0;
    for (uint32_t p = net->successors[e]; p < net->successors[e + 1]; ++p) {
      count += !activeOnly || active(net, net->successors[p]);
    }
    total += count;
    widest = std::max(widest, count);
  }
  uint64_t b = 6 * widest;
  // Multiplying first keeps the fraction of the average: 3 successors over 2 entries give 75, not
  // 50. Without counted entries, 150 takes its place.
  b = entries ? std::max(b, 50 * total / entries) : 150;
  const uint64_t c = 2 * (entries + 25 * uint64_t(in->decoderConfig.maxNBest));
  return uint32_t(std::min<uint64_t>(std::max(b, c), 10000));
}

// Also takes a partly built network, as install leaves one on failure. The network block goes last
// because the array pointers are read from it.
void asrspill_ReleaseSecondPass(RecognizerInstance* in) {
  const HeapHandle heap = in->heap;
  heap_Free(heap, in->secondPassEntryMap);
  in->secondPassEntryMap = nullptr;
  if (WordNetwork* net = in->secondPassNetwork) {
    heap_Free(heap, net->pronunciations);
    heap_Free(heap, net->elements);
    heap_Free(heap, const_cast<uint32_t*>(net->successors));
    heap_Free(heap, net->penalties);
    heap_Free(heap, const_cast<uint16_t*>(net->entryFlags));
    heap_Free(heap, net->activation);
    heap_Free(heap, net);
    in->secondPassNetwork = nullptr;
  }
}

}  // extern "C"
