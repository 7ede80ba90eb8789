#pragma once
// What the second-pass builders share: the lattice over the first pass's
// hypotheses, the copies of its nodes per pair of neighbours, and the word
// network of kind 0 written from them into the instance's second-pass slot.
// A builder supplies what depends on where its words come from: the edge
// units of a pronunciation, its states, and the flag word of an entry.
#include <cstdint>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_instance.h"

namespace secondpass {

inline constexpr uint32_t kNone = 0xFFFFFFFF;
inline constexpr uint16_t kStartFlag = 1, kEndFlag = 2, kActivatable = 0x80;

// One word of a hypothesis: the number its entries stand for and its
// pronunciations, numbered firstPron to firstPron + prons - 1 by the builder.
struct Word {
  uint32_t entry;
  uint32_t firstPron;
  uint32_t prons;
};
using Hypotheses = std::vector<std::vector<Word>>;

// One entry of the network to be: a lattice node seen from one incoming and
// one outgoing link, with the edge units of its neighbours.
struct Copy {
  uint32_t entry, pron, node;
  uint32_t links = kNone;  // into the expanded links
  uint8_t right = 0, left = 0;
};

class Builder {
 public:
  explicit Builder(RecognizerInstance* instance) : in_(instance) {}
  virtual ~Builder() = default;
  // The network into the (zero-filled) header in the second-pass slot;
  // false leaves what was written for the release. May throw bad_alloc.
  bool run(const Hypotheses& hypotheses);

 protected:
  // Where the start word comes again: the pronunciation it takes there,
  // given the one it has as the first word.
  virtual uint32_t repeatPron(uint32_t startPron) const { return startPron; }
  // Whether the start word may come again before a word of this
  // pronunciation: never before itself.
  virtual bool mayRepeatBefore(uint32_t pron, uint32_t startPron) const { return pron != startPron; }
  virtual uint8_t firstUnit(uint32_t pron) const = 0;
  virtual uint8_t lastUnit(uint32_t pron) const = 0;
  // Appends the copy's states, times 4, in its left and right context;
  // false when they cannot be made.
  virtual bool units(const Copy& copy, std::vector<uint16_t>* out) const = 0;
  // The flag word a copy with successors takes when its flag is not the
  // start flag already; false keeps its flag.
  virtual bool successorFlag(const Copy& copy, uint16_t* flag) const = 0;

  RecognizerInstance* in_;

 private:
  struct Node {
    uint32_t entry, pron;
    uint32_t links = kNone;
    uint32_t firstCopy = 0;
    uint32_t in = 0, out = 0, copiesUsed = 0;
  };
  struct Link {
    uint32_t target, next;
  };

  void link(uint32_t from, uint32_t to);
  void buildLattice(const Hypotheses& hypotheses);
  void addStartWordRepeats();
  bool single(uint32_t n) const { return n == 0 || nodes_[n].entry == start_; }
  uint32_t copiesOf(uint32_t n) const;
  void expand();
  void addCopyLink(uint32_t x, uint32_t to);
  void contexts();
  bool write();

  uint32_t start_ = kNone;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
  std::vector<Copy> copies_;
  std::vector<Link> copyLinks_;
};

// The frame of every build: the old network released, the header made, the
// builder run (a failure or lack of memory releases what it made), and the
// decoder's one-step target set from the new network. 0 or 1.
uint32_t build(RecognizerInstance* instance, Builder& builder, const Hypotheses& hypotheses);

}  // namespace secondpass
