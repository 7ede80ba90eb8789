// The tree decoder's search: node instances, the active list, the reset and
// the frame step with its pruning.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/search/decoder_module.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/tree/tree_decoder_internal.h"
#include "runtime/qx_heap.h"

namespace treedec {

namespace {

void* take(Decoder* d, uint32_t words) {
  FastAllocPool& pool = systemOf(d)->framePool;
  void* record = pool.freeLists[words];
  if (record) pool.freeLists[words] = *static_cast<void**>(record);
  else record = fastallo_Alloc(&pool, words);
  return record;
}

void give(Decoder* d, void* record, uint32_t words) {
  FastAllocPool& pool = systemOf(d)->framePool;
  *static_cast<void**>(record) = pool.freeLists[words];
  pool.freeLists[words] = record;
}

void releaseNode(Decoder* d, const void* node) {
  TreeInstance* in = instanceOf(d, node);
  if (!in) return;
  const uint32_t words = instanceWords(uint32_t(in->last) + 1);
  prefixtree_Detach(d->tree, node);
  give(d, in, words);
}

// A new instance of an inactive node whose state 0 enters with `score`.
TreeInstance* attachNode(Decoder* d, const void* node, int32_t score) {
  uint32_t n = 0;
  statesOf(d, node, &n);
  auto* in = static_cast<TreeInstance*>(take(d, instanceWords(n)));
  if (!in) return nullptr;
  prefixtree_Attach(d->tree, node, in);
  in->highest = 0;
  in->last = uint8_t(n - 1);
  in->best = int16_t(score);
  in->score[0] = int16_t(score);
  std::fill_n(in->score + 1, n - 1, kInactive);
  return in;
}

RingEntry* advance(const RingBuf32& r, RingEntry* at) { return at == r.last ? r.start : at + 1; }

// Appends a node at the write position of the ring (made at the reset),
// growing it when it meets the read position. False on out of memory (the
// node is on the list, which is full).
bool append(Decoder* d, const void* node) {
  RingBuf32& r = d->ring;
  *r.tail = reinterpret_cast<RingEntry>(node);
  r.tail = advance(r, r.tail);
  ++d->listed;
  return r.tail != r.head || ringbuf32_Grow(&r, &r.tail, &r.head) == 0;
}

const void* pop(Decoder* d) {
  RingBuf32& r = d->ring;
  const void* node = reinterpret_cast<const void*>(*r.head);
  r.head = advance(r, r.head);
  --d->listed;
  return node;
}

// The frame in progress.
struct Frame {
  Decoder* d;
  int32_t best = INT32_MAX;
  const void* bestNode = nullptr;
  uint32_t appended = 0;  // live entries appended in this frame, at the list's end
  bool failed = false;

  void track(const void* node, int32_t score) {
    if (score < best) {
      best = score;
      bestNode = node;
    }
  }
  // The appended entries, oldest first.
  RingEntry* appendedStart() const {
    const RingBuf32& r = d->ring;
    const uint32_t capacity = ringbuf32_Capacity(&r);
    const size_t at = size_t(r.tail - r.start);
    return r.start + (at + capacity - appended) % capacity;
  }
};

void walkAppended(void* context, ScoreHistogram* h) {
  const Frame* f = static_cast<const Frame*>(context);
  RingEntry* at = f->appendedStart();
  for (uint32_t i = 0; i < f->appended; ++i) {
    histprune_Count(h, instanceOf(f->d, reinterpret_cast<const void*>(*at))->best);
    at = advance(f->d->ring, at);
  }
}

// Kills the states at or above the window; false when none stays alive.
bool cut(TreeInstance* in, int32_t window) {
  int32_t best = kInactive;
  int highest = -1;
  for (int i = 0; i <= in->last; ++i) {
    if (in->score[i] >= window) in->score[i] = kInactive;
    if (in->score[i] < kInactive) {
      highest = i;
      best = std::min<int32_t>(best, in->score[i]);
    }
  }
  if (highest < 0) return false;
  in->highest = uint8_t(highest);
  in->best = int16_t(best);
  return true;
}

// Lowers the window over the entries appended so far and compacts them.
void prune(Frame* f, uint32_t target) {
  Decoder* d = f->d;
  d->window = histprune_Window(&d->histogram, f->best, d->window, target, &walkAppended, f);
  RingBuf32& r = d->ring;
  RingEntry* from = f->appendedStart();
  RingEntry* to = from;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < f->appended; ++i) {
    const void* node = reinterpret_cast<const void*>(*from);
    from = advance(r, from);
    if (!cut(instanceOf(d, node), d->window)) {
      releaseNode(d, node);
      continue;
    }
    *to = reinterpret_cast<RingEntry>(node);
    to = advance(r, to);
    ++kept;
  }
  r.tail = to;
  d->listed -= f->appended - kept;
  f->appended = kept;
}

// Enters the children of a node whose last state scored `from` in the
// previous frame.
void enterChildren(Frame* f, const void* node, int32_t from) {
  Decoder* d = f->d;
  const uint32_t kids = prefixtree_ChildCount(d->tree, node);
  for (uint32_t k = 0; k < kids && !f->failed; ++k) {
    const void* child = prefixtree_Child(d->tree, node, k);
    uint32_t n = 0;
    const uint16_t* states = statesOf(d, child, &n);
    const int32_t v = from + stateScore(d, states[0]);
    if (v >= d->window) continue;
    if (TreeInstance* in = instanceOf(d, child)) {
      // Already updated in this frame: its descendants stand before it.
      if (v < in->score[0]) {
        in->score[0] = int16_t(v);
        in->best = std::min(in->best, int16_t(v));
        f->track(child, v);
      }
      continue;
    }
    if (!attachNode(d, child, v) || !append(d, child)) {
      f->failed = true;
      return;
    }
    ++f->appended;
    f->track(child, v);
  }
}

// One node of the list: its children, its states, and back on the list when
// a state stays alive.
void step(Frame* f, const void* node) {
  Decoder* d = f->d;
  TreeInstance* in = instanceOf(d, node);
  uint32_t n = 0;
  const uint16_t* states = statesOf(d, node, &n);
  const int32_t window = d->window;
  const uint32_t h = in->highest, last = in->last;
  if (h == last) {
    if (prefixtree_ChildCount(d->tree, node)) enterChildren(f, node, in->score[last]);
    if (f->failed) {
      releaseNode(d, node);  // taken off the list: nothing else would find it
      return;
    }
  } else {
    const int32_t v = int32_t(in->score[h]) + stateScore(d, states[h + 1]);
    if (v < window) in->score[h + 1] = int16_t(v);
  }
  for (uint32_t i = h; i >= 1; --i) {
    const int32_t previous = std::min(in->score[i - 1], in->score[i]);
    const int32_t v = previous >= kInactive ? kInactive : previous + stateScore(d, states[i]);
    in->score[i] = v < window ? int16_t(v) : kInactive;
  }
  if (in->score[0] < kInactive) {
    const int32_t v = int32_t(in->score[0]) + stateScore(d, states[0]);
    in->score[0] = v < window ? int16_t(v) : kInactive;
  }
  if (!cut(in, window)) {
    releaseNode(d, node);
    return;
  }
  if (!append(d, node)) {
    f->failed = true;
    return;
  }
  ++f->appended;
  f->track(node, in->best);
}

bool search(Decoder* d) {
  Frame f{d};
  const uint32_t listed = d->listed;
  uint32_t check = histprune_FirstCheck(d->width);
  for (uint32_t processed = 1; processed <= listed; ++processed) {
    step(&f, pop(d));
    if (f.failed) return false;
    if (f.appended < check) continue;
    if (const uint32_t target = histprune_Target(f.appended, processed, listed, d->width)) prune(&f, target);
    check = histprune_NextCheck(f.appended, d->width);
  }
  d->bestNode = f.bestNode;
  d->offset = f.bestNode ? int16_t(f.best) : 0;
  return true;
}

}  // namespace

bool outOfMemory(Decoder* d) {
  systemOf(d)->outOfMemory = 1;
  tos_SetError(&d->module.context, kDecoderErrorOutOfMemory);
  return false;
}

void idleStep(TosModule*, void**, unsigned) {}

void releaseInstances(Decoder* d) {
  forEachListed(d, [d](const void* node) { releaseNode(d, node); });
  d->listed = 0;
  d->ring.head = d->ring.tail = d->ring.start;
  d->bestNode = nullptr;
}

bool resetSearch(Decoder* d) {
  releaseInstances(d);
  decodermod::resetWindowSearch(d);
  if (!d->tree) return true;
  if (!d->ring.start && ringbuf32_Grow(&d->ring, &d->ring.tail, &d->ring.head) != 0) {
    d->failed = 1;
    return outOfMemory(d);
  }
  if (!attachNode(d, d->root, 0)) {
    d->failed = 1;
    return outOfMemory(d);
  }
  append(d, d->root);  // one entry in a ring of many
  d->bestNode = d->root;
  return true;
}

}  // namespace treedec

using namespace treedec;

extern "C" void asrspill_Decoder4Process(TosModule* module, void** inputs, unsigned inputCount) {
  Decoder* d = of(module);
  uint32_t flag = 0;
  int16_t offset = 0;
  if (!decodermod::startFrame(d, inputs, inputCount, &flag, &offset)) return;
  if (d->tree && !d->failed && d->highestState < d->cacheStates) {
    decodermod::adaptWidthAndWindow(d, flag);
    if (!search(d)) {
      releaseInstances(d);
      d->failed = 1;
      outOfMemory(d);
      return;
    }
  }
  if (!decodermod::extendReferenceTracks(d, offset, 3)) return;
  const bool inLeaf = d->bestNode && prefixtree_ChildCount(d->tree, d->bestNode) == 0;
  d->endCounter = inLeaf ? d->endCounter + 1 : 0;
  // At least one frame in a leaf, also with a minimum of 0 frames.
  if (d->trailingMode && d->endCounter != 0 && d->endCounter >= d->trailingFrames) {
    module->process = &idleStep;
    tos_PostEvent(&module->context, kDecoderEventEndOfSpeech, d->frame, 0);
  }
}
