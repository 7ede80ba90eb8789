// The second-pass word network of the graph search, built from the graph
// decoder's N-best paths: every word is a node of the grammar graph,
// numbered by its index, and its pronunciations are the unit-graph nodes of
// its sequence record, each read back from the unit graph and expanded
// whole in its new context.
#include <new>
#include <unordered_map>
#include <vector>

#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/graph/nbest.h"
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/networks/second_pass_lattice.h"

namespace {

using secondpass::Copy;
using secondpass::Word;

constexpr uint32_t kBothEdges = 3;

// One pronunciation of a grammar word: the units its unit-graph node ends.
struct Pron {
  std::vector<uint16_t> units;  // phonemes, or literal states
  bool phonetic;
  uint8_t first, last;          // edge units; the neutral unit for literal states
};

class GraphBuilder : public secondpass::Builder {
 public:
  GraphBuilder(RecognizerInstance* in, const netbuild::Language& lang, const Decoder6Network* net)
      : Builder(in), lang_(lang), net_(net) {}

  // The hypotheses of the path list, each closed by the end word; false for
  // a path the network cannot take. May throw bad_alloc.
  bool read(const NBestPathList* list, secondpass::Hypotheses* out) {
    const GrammarGraph* g = net_->grammar;
    if (!g->start || !g->end || !list || !list->paths || list->count == 0 || list->count > list->capacity) return false;
    startIndex_ = g->start->word & kGrIndexMask;
    Word closing{};
    if (!word(g->start, g->end->word & kGrIndexMask, &closing)) return false;
    startFirstPron_ = closing.firstPron;
    for (uint32_t p = 0; p < list->count; ++p) {
      const NBestPath* path = list->paths[p];
      if (!path) return false;
      if (path->wordCount == 0) continue;
      std::vector<Word> words(path->wordCount);
      for (uint32_t w = 0; w < path->wordCount; ++w) {
        const auto* node = reinterpret_cast<const GrammarNode*>(path->words[w].reference);
        if (!node || grgraph_NodeAt(g, node->word & kGrIndexMask) != node) return false;
        if (!word(node, node->word & kGrIndexMask, &words[w])) return false;
      }
      words.push_back(closing);
      out->push_back(std::move(words));
    }
    return !out->empty();
  }

 private:
  // The word spoken as `node` under the number `entry`; its pronunciations
  // are read once per grammar node. False for a class node or a word
  // without pronunciations, or one the unit graph cannot spell.
  bool word(const GrammarNode* node, uint32_t entry, Word* out) {
    auto known = firstPron_.find(node);
    if (known == firstPron_.end()) {
      const GrammarSequence* s = grgraph_Sequence(node);
      const uint32_t n = s ? s->header & kGrSequenceCountMask : 0;
      if (n == 0) return false;
      const uint32_t first = uint32_t(prons_.size());
      for (uint32_t k = 0; k < n; ++k) {
        if (!readPron(s->items[k])) return false;
      }
      known = firstPron_.emplace(node, first).first;
    }
    const uint32_t first = known->second;
    const GrammarSequence* s = grgraph_Sequence(node);
    *out = Word{entry, first, s->header & kGrSequenceCountMask};
    return true;
  }

  bool readPron(const UnitNode* variant) {
    const uint16_t* units = nullptr;
    uint32_t count = 0, kind = 0;
    const uint32_t r = asrspill_GraphWordUnits(net_->unitGraph, variant, &units, &count, &kind);
    if (r == 2) in_->system.outOfMemory = 1;
    if (r != 0 || count == 0) return false;
    Pron p{std::vector<uint16_t>(units, units + count), kind == kGraphWordPhonemes, lang_.neutral, lang_.neutral};
    if (p.phonetic) {
      for (uint16_t u : p.units) {
        if (u > 0xFF) return false;
      }
      p.first = uint8_t(p.units.front());
      p.last = uint8_t(p.units.back());
    }
    prons_.push_back(std::move(p));
    return true;
  }

  uint32_t repeatPron(uint32_t) const override { return startFirstPron_; }
  uint8_t firstUnit(uint32_t pron) const override { return prons_[pron].first; }
  uint8_t lastUnit(uint32_t pron) const override { return prons_[pron].last; }
  bool successorFlag(const Copy& copy, uint16_t* flag) const override {
    *flag = secondpass::kActivatable;
    return copy.entry != startIndex_;
  }

  // Phonemes: expanded whole between the neighbours' edge units with both
  // edge flags; literal states as they stand. Times 4 either way.
  bool units(const Copy& x, std::vector<uint16_t>* out) const override {
    const Pron& p = prons_[x.pron];
    std::vector<uint16_t> states;
    if (p.phonetic) {
      const LangDataSlots& s = lang_.ld->slots;
      const uint16_t* u = p.units.data();
      const uint32_t n = s.expandRange16(lang_.ld, u, u + p.units.size(), x.left, x.right, kBothEdges, nullptr, 0,
                                         nullptr);
      if (n == 0) return false;
      states.resize(n);
      s.expandRange16(lang_.ld, u, u + p.units.size(), x.left, x.right, kBothEdges, states.data(), n, nullptr);
    } else {
      states = p.units;
    }
    for (uint16_t state : states) {
      if (state > kWordNetMaxState) return false;
      out->push_back(uint16_t(state << kWordNetStateShift));
    }
    return true;
  }

  const netbuild::Language& lang_;
  const Decoder6Network* net_;
  std::vector<Pron> prons_;
  std::unordered_map<const GrammarNode*, uint32_t> firstPron_;
  uint32_t startIndex_ = 0, startFirstPron_ = 0;
};

}  // namespace

extern "C" {

uint32_t asrspill_BuildSecondPassGraph(RecognizerInstance* in) {
  asrspill_ReleaseSecondPass(in);
  const Decoder6Network* net = in->graphNetwork;
  netbuild::Language lang;
  if (!net || !net->unitGraph || !net->unitGraph->table || !net->grammar ||
      !netbuild::readLanguage(in->langData, &lang)) {
    return 1;
  }
  GraphBuilder builder(in, lang, net);
  secondpass::Hypotheses words;
  try {
    if (!builder.read(static_cast<const NBestPathList*>(in->secondPassResult), &words)) return 1;
  } catch (const std::bad_alloc&) {
    in->system.outOfMemory = 1;
    return 1;
  }
  return secondpass::build(in, builder, words);
}

}  // extern "C"
