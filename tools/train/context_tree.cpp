/*
 * Ties phone contexts to shared model states by growing decision trees, and walks a finished tree
 * to find a context's state. growContextTrees gives each (phone, state) a root node over its
 * context statistics, keeps the best split ready in every leaf, and splits the leaf with the
 * largest gain over all trees until a limit stops it. The nodes are then turned into
 * fixtures::Tree form with consecutive leaf numbers. Growing and lookup both decide through
 * answer(), so the same ContextQuestions must be passed to both.
 */
#include "tools/train/context_tree.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace train {
namespace {

constexpr int8_t kLeft = -1, kRight = 1, kHere = 0;
// The leaves of one tree at most: a branch of a tree is skipped over by a
// byte's count of nodes, so no branch may hold 255 nodes or more.
constexpr size_t kMaxTreeLeaves = 100;

// Whether a context answers yes to question q asked at offset o.
bool answer(const PhoneContext& c, const ContextQuestions& q, uint16_t question, int8_t offset) {
  // The two word-edge questions ignore the offset and have to be caught first: their numbers lie
  // beyond the classes, so holds() would answer no to them.
  if (question == q.wordStart()) return c.wordStart;
  if (question == q.wordEnd()) return c.wordEnd;
  return q.holds(question, offset == kLeft ? c.left : c.right);
}

double squaredNorm(const FrameSums& s) {
  double n = 0;
  for (double v : s.sum) n += v * v;
  return n;
}

// Twice the variance times the log-likelihood of frames around their own
// mean, up to what does not depend on the split: |sum|^2 / frames.
double fit(const FrameSums& s) { return s.frames > 0 ? squaredNorm(s) / s.frames : 0; }

struct Split {
  double gain = -1;  // -1: none
  uint16_t question = 0;
  int8_t offset = 0;
};

// The contexts point at entries of the caller's maps, which must stay unchanged while the trees
// grow. yes and no are created together, so a null yes marks a leaf.
struct Node {
  size_t tree = 0;  // which (phone, state)
  std::vector<const std::pair<const PhoneContext, FrameSums>*> contexts;
  FrameSums total;
  Split best;
  std::unique_ptr<Node> yes, no;
};

class Grower {
 public:
  Grower(const ContextQuestions& q, const ContextTreeOptions& o, size_t dimension) : q_(q), o_(o), dimension_(dimension) {}

  // Tries the questions on this node and leaves the winner in n.best, without touching the
  // children. It needs contexts and total filled in first. On equal gain the question tried first
  // stays, since only a larger gain replaces it.
  void findSplit(Node& n) const {
    bool anyStart = false, anyEnd = false;
    for (const auto* c : n.contexts) {
      anyStart = anyStart || c->first.wordStart;
      anyEnd = anyEnd || c->first.wordEnd;
    }
    n.best = Split{};
    const double whole = fit(n.total);
    auto consider = [&](uint16_t question, int8_t offset) {
      FrameSums yes;
      yes.sum.assign(dimension_, 0);
      for (const auto* c : n.contexts) {
        if (answer(c->first, q_, question, offset)) yes.add(c->second);
      }
      // The no side is the total less the yes side, which spares a second pass over the contexts.
      FrameSums no = n.total;
      no.frames -= yes.frames;
      for (size_t d = 0; d < dimension_; ++d) no.sum[d] -= yes.sum[d];
      if (yes.frames < o_.minFrames || no.frames < o_.minFrames) return;
      // The gain in nats. With one dimension and variance 1, four frames summing to 4 fit as 16/4
      // = 4; split into two frames summing to 4 and two summing to 0 they fit as 8 + 0, a gain of
      // (8 - 4) / 2 = 2.
      const double gain = (fit(yes) + fit(no) - whole) / (2 * o_.variance);
      if (gain > n.best.gain) n.best = {gain, question, offset};
    };
    // A single word-initial context bars all left questions here. Once a split on word start has
    // been made, its no-branch holds no such context, and left questions open up below it; word
    // end does the same for right questions.
    for (uint16_t k = 0; k < q_.members.size(); ++k) {
      if (!anyStart) consider(k, kLeft);
      if (!anyEnd) consider(k, kRight);
    }
    consider(q_.wordStart(), kHere);
    consider(q_.wordEnd(), kHere);
  }

  void split(Node& n) const {
    n.yes = std::make_unique<Node>();
    n.no = std::make_unique<Node>();
    for (Node* child : {n.yes.get(), n.no.get()}) {
      child->tree = n.tree;
      // Sized to the full dimension at once, because findSplit subtracts over every dimension even
      // if a child's total has had nothing added.
      child->total.sum.assign(dimension_, 0);
    }
    for (const auto* c : n.contexts) {
      Node& to = answer(c->first, q_, n.best.question, n.best.offset) ? *n.yes : *n.no;
      to.contexts.push_back(c);
      to.total.add(c->second);
    }
    // The children's splits are found now, so the growing loop can compare stored gains and each
    // node is searched only once.
    findSplit(*n.yes);
    findSplit(*n.no);
  }

 private:
  const ContextQuestions& q_;
  const ContextTreeOptions& o_;
  size_t dimension_;
};

// Leaves numbered in order, the no-branch before the yes-branch.
std::shared_ptr<fixtures::Tree> number(const Node& n, uint32_t* next) {
  if (!n.yes) {
    // The counter is wider than a leaf's number, so running over shows here instead of wrapping:
    // 0xFFFF is the last state that can be given out.
    if (*next > 0xFFFF) throw std::invalid_argument("more tied states than a tree leaf numbers");
    return fixtures::leaf(uint16_t((*next)++));
  }
  // Numbered in separate statements because the order in which call arguments are evaluated is not
  // fixed. A root split once with the counter at 10 gets 10 for no and 11 for yes.
  auto no = number(*n.no, next);
  auto yes = number(*n.yes, next);
  return fixtures::ask(n.best.question, n.best.offset, std::move(yes), std::move(no));
}

}  // namespace

// The key order of ContextFrames. All four fields take part; leaving one out would merge the
// statistics of contexts that differ only there.
bool PhoneContext::operator<(const PhoneContext& o) const {
  return std::tie(left, right, wordStart, wordEnd) < std::tie(o.left, o.right, o.wordStart, o.wordEnd);
}

// For the word {5, 7} the first context has nothing on its left, 7 on its right and wordStart set;
// the second has 5 on its left, nothing on its right and wordEnd set. The phone of a one-phone
// word has both flags, and an empty word gives no contexts.
std::vector<PhoneContext> wordContexts(size_t phones, const std::vector<uint32_t>& word) {
  std::vector<PhoneContext> out(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] >= phones) throw std::invalid_argument("a phone beyond the set");
    out[i].left = i > 0 ? int32_t(word[i - 1]) : PhoneContext::kOutside;
    out[i].right = i + 1 < word.size() ? int32_t(word[i + 1]) : PhoneContext::kOutside;
    out[i].wordStart = i == 0;
    out[i].wordEnd = i + 1 == word.size();
  }
  return out;
}

// Numbers outside the table answer no, and so does kOutside; the sign is tested before the cast to
// size_t.
bool ContextQuestions::holds(uint16_t question, int32_t phone) const {
  return question < members.size() && phone >= 0 && size_t(phone) < members[question].size() &&
         members[question][size_t(phone)];
}

ContextQuestions contextQuestions(const std::vector<std::string>& phones,
                                  const std::vector<std::pair<std::string, std::vector<std::string>>>& classes) {
  ContextQuestions q;
  auto add = [&](const std::string& name, const std::vector<bool>& in) {
    if (std::find(in.begin(), in.end(), true) == in.end()) return;
    // A class of which only one symbol is in the phone set equals that phone's own question. The
    // classes are added first, so the class's name is the one kept.
    if (std::find(q.members.begin(), q.members.end(), in) != q.members.end()) return;  // the same set twice
    q.names.push_back(name);
    q.members.push_back(in);
  };
  for (const auto& [name, symbols] : classes) {
    std::vector<bool> in(phones.size(), false);
    for (size_t p = 0; p < phones.size(); ++p)
      in[p] = std::find(symbols.begin(), symbols.end(), phones[p]) != symbols.end();
    add(name, in);
  }
  for (size_t p = 0; p < phones.size(); ++p) {
    std::vector<bool> in(phones.size(), false);
    in[p] = true;
    add(phones[p], in);
  }
  return q;
}

// The first call fixes the width of the sum; later calls must not pass a larger dimension.
void FrameSums::add(const float* x, size_t dimension) {
  if (sum.empty()) sum.assign(dimension, 0);
  for (size_t d = 0; d < dimension; ++d) sum[d] += x[d];
  frames += 1;
}

void FrameSums::add(const FrameSums& other) {
  if (sum.empty()) sum.assign(other.sum.size(), 0);
  for (size_t d = 0; d < other.sum.size(); ++d) sum[d] += other.sum[d];
  frames += other.frames;
}

ContextTrees growContextTrees(const std::vector<std::vector<ContextFrames>>& frames, const ContextQuestions& questions,
                              const ContextTreeOptions& options, uint32_t firstState) {
  // Question numbers are uint16_t throughout. With more questions wordEnd() could wrap round to
  // the number of a class.
  if (questions.count() > 0xFFFF) throw std::invalid_argument("more questions than a tree node numbers");
  size_t dimension = 0;
  for (const auto& phone : frames)
    for (const ContextFrames& state : phone)
      for (const auto& [context, sums] : state) dimension = std::max(dimension, sums.sum.size());
  const Grower grower(questions, options, dimension);

  std::vector<std::vector<std::unique_ptr<Node>>> roots(frames.size());
  std::vector<Node*> leaves;  // in creation order, so that ties go to the first
  std::vector<size_t> treeLeaves;
  for (size_t p = 0; p < frames.size(); ++p) {
    for (const ContextFrames& state : frames[p]) {
      auto root = std::make_unique<Node>();
      root->tree = treeLeaves.size();
      treeLeaves.push_back(1);
      root->total.sum.assign(dimension, 0);
      for (const auto& entry : state) {
        root->contexts.push_back(&entry);
        root->total.add(entry.second);
      }
      grower.findSplit(*root);
      leaves.push_back(root.get());
      roots[p].push_back(std::move(root));
    }
  }
  // Best split first, over every tree, until the leaves run out or no
  // split gains enough.
  while (leaves.size() < options.maxLeaves) {
    // An index equal to leaves.size() stands for no candidate found yet.
    size_t pick = leaves.size();
    for (size_t i = 0; i < leaves.size(); ++i) {
      const Node& n = *leaves[i];
      if (n.best.gain > options.minGain && treeLeaves[n.tree] < kMaxTreeLeaves &&
          (pick == leaves.size() || n.best.gain > leaves[pick]->best.gain))
        pick = i;
    }
    if (pick == leaves.size()) break;
    Node* n = leaves[pick];
    grower.split(*n);
    ++treeLeaves[n->tree];
    // A split adds one leaf net: the no child takes its parent's slot and the yes child goes to
    // the end. The parent stays owned by its tree, so the raw pointers remain valid.
    leaves[pick] = n->no.get();
    leaves.push_back(n->yes.get());
  }

  ContextTrees out;
  uint32_t next = firstState;
  for (auto& phone : roots) {
    out.trees.emplace_back();
    for (auto& root : phone) out.trees.back().push_back(number(*root, &next));
  }
  out.leaves = next - firstState;
  return out;
}

// A negative question marks a leaf; an inner node must have both children.
uint16_t leafOf(const fixtures::Tree& tree, const PhoneContext& context, const ContextQuestions& questions) {
  const fixtures::Tree* t = &tree;
  while (t->question >= 0) {
    t = answer(context, questions, uint16_t(t->question), t->offset) ? t->yes.get() : t->no.get();
  }
  return t->state;
}

}  // namespace train
