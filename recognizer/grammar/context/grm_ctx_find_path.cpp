// Walking a recognised sequence of word states back through the context
// network, depth first with an explicit stack.
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/context/grm_ctx_walk.h"
#include "runtime/qx_heap.h"

namespace {

bool hasText(const GrmNode* n) { return grm::wideLength(grm::itemName(n->item)) != 0; }

// A node entered with `consumed` elements of the sequence behind it: the
// successor to try next, and what entering it changed.
struct Frame {
  GrmNode* node;
  uint32_t consumed;
  uint32_t next;
  bool appended;
  bool noted;
  bool bisected;
};

struct VisitKey {
  const GrmNode* node;
  uint32_t consumed;
  bool operator==(const VisitKey&) const = default;
};
struct VisitHash {
  size_t operator()(const VisitKey& k) const {
    return std::hash<const void*>()(k.node) ^ (size_t(k.consumed) * 0x9E3779B97F4A7C15ull);
  }
};

class PathSearch {
 public:
  PathSearch(GrmCtxHandle* c, const uint32_t* states, uint32_t length) : c_(c), states_(states), length_(length) {}

  // True when the whole sequence was matched from `first`.
  bool run(GrmNode* first) {
    if (enter(first, 0, false)) return true;
    while (!stack_.empty()) {
      GrmNode* child = nextCandidate(stack_.back());
      if (!child) {
        leave();
        continue;
      }
      const uint32_t consumed = stack_.back().consumed;
      const bool note = !entry_ && grm::entryOf(child) != nullptr;
      if (note) {
        const GrmEntryItem* e = grm::entryOf(child);
        entry_ = e->elements[0];
        entryGrammar_ = e->owner;
      }
      if (enter(child, consumed, note)) return true;
    }
    return false;
  }

  std::vector<GrmNode*> path;
  GrmItem* entry_ = nullptr;
  GrmHandle* entryGrammar_ = nullptr;

 private:
  // Enters a node: true when it completes the sequence; false when it was
  // pushed for its successors or failed at once (undone already).
  bool enter(GrmNode* n, uint32_t consumed, bool noted) {
    // A node entered again with the same part of the sequence behind it
    // failed before or lies on the current branch (a cycle): either way it
    // adds nothing.
    if (!visited_.insert(VisitKey{n, consumed}).second) {
      unnote(noted);
      return false;
    }
    const bool appended = hasText(n);
    if (appended) path.push_back(n);
    if (grm::isDisabled(n)) {
      if (appended) path.pop_back();
      unnote(noted);
      return false;
    }
    if (grm::isWordNode(n)) ++consumed;
    if (consumed >= length_) return true;
    stack_.push_back(Frame{n, consumed, 0, appended, noted, false});
    return false;
  }

  void leave() {
    const Frame& f = stack_.back();
    if (f.appended) path.pop_back();
    unnote(f.noted);
    stack_.pop_back();
  }

  void unnote(bool noted) {
    if (!noted) return;
    entry_ = nullptr;
    entryGrammar_ = nullptr;
  }

  // The next successor to follow: a word successor only when it is the
  // sequence's next state, any other in order.
  GrmNode* nextCandidate(Frame& f) {
    const uint32_t count = grm::successorCount(f.node);
    GrmNode* const* succ = f.node->successors;
    const uint32_t want = states_[f.consumed];
    if (count > grm::kCtxSortedSuccessorMinimum) return nextInSorted(f, succ, count, want);
    GrmNode* wanted = grm::stateNode(c_, want);
    while (f.next < count) {
      GrmNode* s = succ[f.next++];
      if (!grm::isWordNode(s) || s == wanted) return s;
    }
    return nullptr;
  }

  // A long successor list is sorted: word states by index, then the other
  // nodes. The wanted word state is found by bisection and is then the only
  // one followed (the walk from a word state does not depend on how it was
  // reached); without it the other nodes are tried in order.
  GrmNode* nextInSorted(Frame& f, GrmNode* const* succ, uint32_t count, uint32_t want) {
    if (f.bisected) return f.next < count ? succ[f.next++] : nullptr;
    f.bisected = true;
    const uint32_t at = firstPlace(succ, count, [want](const GrmNode* n) {
      return grm::isWordNode(n) && grm::stateIndex(n) < want;
    });
    if (at < count && grm::isWordNode(succ[at]) && grm::stateIndex(succ[at]) == want) {
      f.next = count;
      return succ[at];
    }
    f.next = firstPlace(succ, count, [](const GrmNode* n) { return grm::isWordNode(n); });
    return f.next < count ? succ[f.next++] : nullptr;
  }

  // The first place in a list where `before` turns false (it holds for a
  // leading run of the list).
  template <class Before>
  static uint32_t firstPlace(GrmNode* const* list, uint32_t count, Before before) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (before(list[mid])) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  GrmCtxHandle* c_;
  const uint32_t* states_;
  uint32_t length_;
  std::vector<Frame> stack_;
  std::unordered_set<VisitKey, VisitHash> visited_;
};

}  // namespace

extern "C" {

QxResult GrmCtxFindPath(GrmCtxHandle* context, GrmNode* start, const uint32_t* states, uint32_t length,
                        GrmNode*** path, uint32_t* pathCount, uint32_t* found, GrmItem** rule, GrmHandle** grammar) {
  if (!context || !found || (length != 0 && !states)) return grm::kCtxNullPointer;
  *found = 0;
  if (path) *path = nullptr;
  if (pathCount) *pathCount = 0;
  if (rule) *rule = nullptr;
  if (grammar) *grammar = nullptr;
  GrmNode* first = start ? start : length != 0 ? grm::stateNode(context, states[0]) : nullptr;
  if (!first || length == 0) return 0;
  try {
    PathSearch search(context, states, length);
    if (!search.run(first)) return 0;
    if (path && !search.path.empty()) {
      const size_t bytes = search.path.size() * sizeof(GrmNode*);
      auto* list = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(context), bytes));
      if (!list) return grm::kCtxNoMemory;
      std::memcpy(list, search.path.data(), bytes);
      *path = list;
    }
    if (pathCount) *pathCount = uint32_t(search.path.size());
    if (rule) *rule = search.entry_;
    if (grammar) *grammar = search.entryGrammar_;
    *found = 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return grm::kCtxNoMemory;
  }
}

QxResult GrmCtxFindPathFromStart(GrmCtxHandle* context, const uint32_t* states, uint32_t length, uint32_t* found) {
  return GrmCtxFindPath(context, nullptr, states, length, nullptr, nullptr, found, nullptr, nullptr);
}

}  // extern "C"
