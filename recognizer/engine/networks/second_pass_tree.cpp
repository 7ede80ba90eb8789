// The second-pass word network of the tree mode, built from the tree
// decoder's accepted paths over the lattice of second_pass_lattice.h. Each
// path is framed by the context's start and end entries; a word's
// pronunciations are its entry's items in the compiled context, each
// expanded whole between the units of its neighbours.
#include <algorithm>
#include <new>

#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/networks/second_pass_lattice.h"
#include "recognizer/engine/tree/tree_decoder.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

namespace {

using secondpass::Copy;

constexpr uint32_t kExpandRoom = 200;
// The pronunciation of an entry without items (the start and end entries
// of a word list): the pause unit alone, as the tree scores it at its root
// and leaves.
constexpr uint32_t kPausePron = 0xFFFFFFFE;

class ContextWords : public secondpass::Builder {
 public:
  ContextWords(RecognizerInstance* in, const netbuild::ImageParts& img, const netbuild::Language& lang)
      : Builder(in), img_(img), lang_(lang) {}

  // The entry as a word: its items as pronunciations, or the pause alone.
  secondpass::Word word(uint32_t e) const {
    const uint32_t n = items(e);
    return {e, n ? img_.entryItems[e] - (img_.entries + 1) : kPausePron, std::max<uint32_t>(n, 1)};
  }

 private:
  // Phonetic items give their edge units; literal items and the pause the
  // units that stand for them in the tree.
  uint8_t firstUnit(uint32_t pron) const override { return edgeUnit(pron, false); }
  uint8_t lastUnit(uint32_t pron) const override { return edgeUnit(pron, true); }
  bool successorFlag(const Copy& copy, uint16_t* flag) const override {
    *flag = netbuild::entryFlags(img_, copy.entry);
    return *flag != secondpass::kStartFlag;
  }

  bool units(const Copy& x, std::vector<uint16_t>* out) const override {
    if (x.pron == kPausePron) {
      const uint8_t pause = lang_.pause;
      const netbuild::ItemUnits unit{&pause, 1, false};
      return expand(unit, x, out);
    }
    const netbuild::Item item = netbuild::itemAt(img_.items, x.pron);
    if (item.phonetic) return expand(item.units, x, out);
    for (uint32_t i = 0; i < item.units.count; ++i) out->push_back(uint16_t(item.units.at(i) << kWordNetStateShift));
    return true;
  }

  uint32_t items(uint32_t e) const { return img_.entryItems[e + 1] - img_.entryItems[e]; }
  uint8_t edgeUnit(uint32_t pron, bool last) const {
    if (pron == kPausePron) return lang_.pause;
    const netbuild::Item item = netbuild::itemAt(img_.items, pron);
    if (!item.phonetic || item.units.count == 0) return lang_.neutral;
    return uint8_t(item.units.at(last ? item.units.count - 1 : 0));
  }
  // The whole item between the copy's contexts; a longer expansion than the
  // buffer holds is repeated into a buffer of its size.
  bool expand(const netbuild::ItemUnits& units, const Copy& x, std::vector<uint16_t>* out) const {
    std::vector<uint16_t> buffer(kExpandRoom);
    uint32_t n = netbuild::expandItemBetween(lang_, units, x.left, x.right, buffer.data(), kExpandRoom);
    if (n >= kExpandRoom) {
      buffer.resize(n);
      n = netbuild::expandItemBetween(lang_, units, x.left, x.right, buffer.data(), n);
      if (n > buffer.size()) return false;
    }
    for (uint32_t i = 0; i < n; ++i) out->push_back(uint16_t(buffer[i] << kWordNetStateShift));
    return true;
  }

  const netbuild::ImageParts& img_;
  const netbuild::Language& lang_;
};

// The accepted paths of the tree decoder, each [start, its words, end];
// false when a payload names no path or a word is not an entry.
bool readPaths(const RecognizerInstance* in, const netbuild::ImageParts& img, const ContextWords& source,
               secondpass::Hypotheses* out) {
  const auto* result = static_cast<const Decoder4Result*>(in->secondPassResult);
  const uint32_t count = uint32_t(in->secondPassArg);
  const PrefixTree* tree = in->treeNetwork ? in->treeNetwork->tree : nullptr;
  if (!result || !result->entries || !tree) return false;
  const ContextImageAccessor* a = &in->contextImage;
  const uint32_t start = a->getStartEntry(a), end = a->getEndEntry(a);
  if (start >= img.entries || end >= img.entries) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t payload = result->entries[k].payload;
    const uint32_t n = asrspill_TreePathWords(tree, payload, nullptr, 0);
    if (n == 0) return false;
    std::vector<uint32_t> entries(size_t(n) + 2);
    entries.front() = start;
    asrspill_TreePathWords(tree, payload, entries.data() + 1, n);
    entries.back() = end;
    std::vector<secondpass::Word> words;
    for (uint32_t e : entries) {
      if (e >= img.entries) return false;
      words.push_back(source.word(e));
    }
    out->push_back(std::move(words));
  }
  return !out->empty();
}

}  // namespace

extern "C" uint32_t asrspill_BuildSecondPassTree(RecognizerInstance* in) {
  asrspill_ReleaseSecondPass(in);
  netbuild::ImageParts img;
  netbuild::Language lang;
  secondpass::Hypotheses words;
  if (!netbuild::readImage(&in->contextImage, &img) || !netbuild::readLanguage(in->langData, &lang)) return 1;
  try {
    ContextWords builder(in, img, lang);
    if (!readPaths(in, img, builder, &words)) return 1;
    return secondpass::build(in, builder, words);
  } catch (const std::bad_alloc&) {
    in->system.outOfMemory = 1;
    return 1;
  }
}
