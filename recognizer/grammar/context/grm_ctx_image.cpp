// Writing the compiled context image of a grammar context: one block, sized
// exactly by a counting pass, holding the header, the string pool, the
// state string table, the string index table, the state types, the
// transition starts and the successor list. Tables index each other by
// entry numbers, so the block can be copied, stored and byte-swapped whole.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/context/grm_ctx_image_layout.h"
#include "runtime/qx_heap.h"

namespace {

using grm::kCtxNoMemory;

bool isState(const GrmNode* n) { return n->item->kind == kGrmItemWord; }
const GrmWord* wordOf(const GrmNode* n) { return reinterpret_cast<const GrmWord*>(n->item); }
bool isString(const GrmPronRecord& r) { return r.kind == 2 || r.kind == 4; }

// Collects the states a state leads to: word successors directly, other
// nodes (tags, entries) passed through depth first in list order. Every
// non-word node is entered at most once per state and every state index is
// collected once. The walk keeps its own stack (at most one frame per node
// of the list), so deep tag and entry chains cannot exhaust the call stack.
class SuccessorWalk {
 public:
  bool init(HeapHandle heap, uint32_t nodeCount) {
    heap_ = heap;
    stamps_ = static_cast<uint32_t*>(heap_Calloc(heap, nodeCount ? nodeCount : 1, sizeof(uint32_t)));
    frames_ = static_cast<Frame*>(heap_Alloc(heap, (size_t(nodeCount) + 1) * sizeof(Frame)));
    return stamps_ && frames_;
  }
  ~SuccessorWalk() {
    heap_Free(heap_, stamps_);
    heap_Free(heap_, frames_);
  }
  // Calls emit(state index) for each successor state of `from`. Node
  // scratch words hold their list positions. Each walk marks with a stamp
  // of its own, so no marks need clearing between walks.
  template <typename Emit>
  void walk(const GrmNode* from, Emit emit) {
    const uint32_t stamp = ++stamp_;
    uint32_t depth = 0;
    frames_[depth++] = {from, 0};
    while (depth) {
      Frame& top = frames_[depth - 1];
      if (top.next == grm::successorCount(top.node)) {
        --depth;
        continue;
      }
      const GrmNode* s = top.node->successors[top.next++];
      uint32_t& mark = stamps_[s->scratch];
      if (mark == stamp) continue;
      mark = stamp;
      if (isState(s)) emit(uint32_t(s->scratch));
      else frames_[depth++] = {s, 0};
    }
  }

 private:
  struct Frame {
    const GrmNode* node;
    uint32_t next;
  };
  HeapHandle heap_ = nullptr;
  uint32_t* stamps_ = nullptr;
  uint32_t stamp_ = 0;  // two walks per state: never wraps below 2^31 states
  Frame* frames_ = nullptr;
};

void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
uint32_t get32(const uint8_t* at) { return grm::ctxImageWord(at, 0); }

// First pass: state numbers, string counts and the transition count.
void countAll(GrmCtxHandle* c, SuccessorWalk& walk) {
  c->stateCount = c->stringCount = c->unitCount = c->transitionCount = 0;
  for (uint32_t i = 0; i < c->nodeCount; ++i) c->nodes[i]->scratch = i;
  while (c->stateCount < c->nodeCount && isState(c->nodes[c->stateCount])) {
    const GrmWord* w = wordOf(c->nodes[c->stateCount]);
    for (uint32_t k = 0; k < w->recordCount; ++k) {
      if (!isString(w->records[k])) continue;
      ++c->stringCount;
      c->unitCount += w->records[k].size / 2;
    }
    ++c->stateCount;
  }
  for (uint32_t s = 0; s < c->stateCount; ++s) walk.walk(c->nodes[s], [&](uint32_t) { ++c->transitionCount; });
  c->wordSuccessorTotal = c->transitionCount;
}

// Second pass: the six tables.
void writeBody(GrmCtxHandle* c, SuccessorWalk& walk) {
  uint8_t* img = c->image;
  const uint32_t* at = c->tableOffsets;
  const uint32_t S = c->stateCount;
  const uint32_t poolBytes = at[kGrmCtxStateStrings] - at[kGrmCtxStringPool];
  uint32_t strings = 0, units = 0, transitions = 0;
  for (uint32_t s = 0; s < S; ++s) {
    const GrmNode* node = c->nodes[s];
    const GrmWord* w = wordOf(node);
    put32(img + at[kGrmCtxStateStrings] + 4 * s, S + 1 + strings);
    for (uint32_t k = 0; k < w->recordCount; ++k) {
      const GrmPronRecord& r = w->records[k];
      if (!isString(r)) continue;
      put32(img + at[kGrmCtxStringIndex] + 4 * strings, units);
      const uint32_t unitAt = at[kGrmCtxStringPool] + 2 * units;
      put16(img + unitAt, r.kind == 2 ? 1 : 2);
      // An odd byte length leaves its last byte where the next string's
      // type unit goes; the copy never runs past the pool's padded end.
      const uint32_t room = poolBytes - (unitAt + 2 - at[kGrmCtxStringPool]);
      if (r.data) std::memcpy(img + unitAt + 2, r.data, std::min(r.size, room));
      units += 1 + r.size / 2;
      ++strings;
    }
    const uint16_t type = node == c->startNode ? grm::kCtxStateStart
                          : node == c->endNode ? grm::kCtxStateEnd
                                               : grm::kCtxStateWord;
    put16(img + at[kGrmCtxStateTypes] + 2 * s, type);
    put32(img + at[kGrmCtxTransitionStarts] + 4 * s, S + 1 + transitions);
    walk.walk(node, [&](uint32_t to) { put32(img + at[kGrmCtxSuccessors] + 4 * transitions++, to); });
  }
  put32(img + at[kGrmCtxStateStrings] + 4 * S, S + 1 + c->stringCount);
  put32(img + at[kGrmCtxStringIndex] + 4 * c->stringCount, c->stringCount + c->unitCount);
  put32(img + at[kGrmCtxTransitionStarts] + 4 * S, S + 1 + c->transitionCount);
}

// Every state other than start and end has one transition, to the end.
bool isWordList(const GrmCtxHandle* c) {
  const uint8_t* starts = c->image + c->tableOffsets[kGrmCtxTransitionStarts];
  const uint8_t* succ = c->image + c->tableOffsets[kGrmCtxSuccessors];
  const uint32_t S = c->stateCount;
  const uint32_t end = uint32_t(c->endNode->scratch);
  for (uint32_t s = 0; s < S; ++s) {
    const GrmNode* n = c->nodes[s];
    if (n == c->startNode || n == c->endNode) continue;
    const uint32_t first = get32(starts + 4 * s) - (S + 1), last = get32(starts + 4 * (s + 1)) - (S + 1);
    if (last - first != 1 || get32(succ + 4 * first) != end) return false;
  }
  return true;
}

void writeHeader(GrmCtxHandle* c, const GrmHandle* first) {
  uint8_t* img = c->image;
  const bool wordList = isWordList(c);
  uint32_t flags = wordList ? grm::kCtxFlagWordList : 0;
  if (first->spelling) flags = grm::kCtxFlagSpelling;
  const uint32_t words[grm::kCtxImageHeaderWordsFromSettingA] = {wordList ? grm::kCtxSettingAWordList : grm::kCtxSettingAGeneral,
                            grm::kCtxSettingB,
                            grm::kCtxSettingC,
                            grm::kCtxSettingD,
                            c->unitCount,
                            c->stateCount,
                            c->stringCount,
                            c->transitionCount,
                            uint32_t(c->startNode->scratch),
                            uint32_t(c->endNode->scratch),
                            0xFFFFFFFFu,
                            flags};
  put32(img + grm::kCtxImageMarkOffset, grm::kCtxImageFormatMark);
  put32(img + grm::kCtxImageSizeOffset, c->imageSize);
  std::memcpy(img + grm::kCtxImageLanguageOffset, first->languageBlock, kGrmLanguageBlockSize);
  for (size_t i = 0; i < std::size(words); ++i) put32(img + grm::kCtxImageSettingAOffset + 4 * i, words[i]);
}

// The start state may not lead straight to the end state: such entries
// take the first other successor. Fails when there is none.
QxResult repairStart(GrmCtxHandle* c) {
  uint8_t* starts = c->image + c->tableOffsets[kGrmCtxTransitionStarts];
  uint8_t* succ = c->image + c->tableOffsets[kGrmCtxSuccessors];
  const uint32_t S = c->stateCount;
  const uint32_t start = uint32_t(c->startNode->scratch), end = uint32_t(c->endNode->scratch);
  const uint32_t first = get32(starts + 4 * start) - (S + 1), last = get32(starts + 4 * (start + 1)) - (S + 1);
  uint32_t other = first;
  while (other < last && get32(succ + 4 * other) == end) ++other;
  if (other == last) return grm::kCtxOnlySilence;
  const uint32_t replacement = get32(succ + 4 * other);
  for (uint32_t t = first; t < last; ++t)
    if (get32(succ + 4 * t) == end) put32(succ + 4 * t, replacement);
  return 0;
}

// Long successor lists are sorted by list position so that searches can
// bisect them.
void sortLongSuccessorLists(GrmCtxHandle* c) {
  for (uint32_t i = 0; i < c->nodeCount; ++i) {
    GrmNode* n = c->nodes[i];
    const uint32_t count = grm::successorCount(n);
    if (count <= grm::kCtxSortedSuccessorMinimum) continue;
    std::stable_sort(n->successors, n->successors + count,
                     [](const GrmNode* a, const GrmNode* b) { return a->scratch < b->scratch; });
  }
}

bool sameLanguage(GrmHandle* const* grammars, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i)
    if (std::memcmp(grammars[i]->languageBlock, grammars[0]->languageBlock, kGrmLanguageBlockSize) != 0) return false;
  return true;
}

}  // namespace

extern "C" QxResult GrmCtxBuildImage(GrmHandle* const* grammars, uint32_t count, GrmCtxHandle* context) {
  if (!grammars || !count || !context) return grm::kCtxNullPointer;
  GrmCtxHandle* c = context;
  QxResult r = GrmCtxSortNodes(c);
  if (r != 0) return r;
  if (!sameLanguage(grammars, count)) return grm::kCtxLanguageMismatch;
  HeapHandle heap = c->resource->heap;
  SuccessorWalk walk;
  if (!walk.init(heap, c->nodeCount)) return kCtxNoMemory;
  countAll(c, walk);
  grm::CtxImageLayout layout;
  if (!grm::ctxImageLayout(c->stateCount, c->stringCount, c->unitCount, c->transitionCount, &layout))
    return kCtxNoMemory;
  c->image = static_cast<uint8_t*>(heap_Alloc(heap, layout.size));
  if (!c->image) return kCtxNoMemory;
  c->imageSize = layout.size;
  std::memcpy(c->tableOffsets, layout.tables, sizeof layout.tables);
  std::memset(c->image, 0xAA, layout.size);
  writeBody(c, walk);
  writeHeader(c, grammars[0]);
  r = repairStart(c);
  if (r != 0) {
    heap_Free(heap, c->image);
    c->image = nullptr;
    c->imageSize = 0;
    return r;
  }
  sortLongSuccessorLists(c);
  return 0;
}
