// The frame loops. Variant A, for second-pass networks: every pronunciation
// ends with its last acoustic state, and each token at a last element leaves
// through the exit record of its recombination slot. Variant B, for
// first-pass networks: every pronunciation ends with the same word-boundary
// element, held by one shared final token per recombination slot, which the
// tokens before it feed and which keeps the slot's exit record in its child
// field.
#include "recognizer/engine/wordnet/wordnet_internal.h"

namespace wordnet {

namespace {

// The maximum beam is raised to this (shifted) width for second-pass networks.
constexpr int32_t kSecondPassBeamFloor = 1250;

// The path of `source` as it moves on to the next element: its history, or a
// new boundary after its element when that is a history point.
HistoryRecord* pathOf(Decoder* d, const SearchToken* source, bool* failed) {
  if (!isHistoryPoint(source->element)) return source->history;
  HistoryRecord* h = newHistory(d, source->history, source->element, absolute(d, source->score));
  if (!h) *failed = true;
  return h;
}

// The tokens spawned in a pass join the head of the active list when the
// pass ends, also when it fails, so that every token stays reachable.
struct Fresh {
  Decoder* d;
  SearchToken* head = nullptr;
  SearchToken* tail = nullptr;
  ~Fresh() {
    if (!head) return;
    tail->next = d->tokens;
    d->tokens = head;
  }
};

// A child of `t` at `element` with `score`, on the list of new tokens.
SearchToken* spawn(Decoder* d, SearchToken* t, SearchToken* parent, const uint16_t* element, int32_t score,
                   Fresh* fresh) {
  bool failed = false;
  HistoryRecord* h = pathOf(d, t, &failed);
  if (failed) return nullptr;
  SearchToken* c = newToken(d, element, score, h);
  if (!c) {
    dropUnheld(d, h);
    return nullptr;
  }
  c->parent.token = parent;
  c->slot = t->slot;
  c->next = fresh->head;
  fresh->head = c;
  if (!fresh->tail) fresh->tail = c;
  ++d->activeCount;
  track(d, c);
  return c;
}

// The token takes the path of `source` (its parent or grandparent).
bool takePath(Decoder* d, SearchToken* t, const SearchToken* source) {
  bool failed = false;
  HistoryRecord* h = pathOf(d, source, &failed);
  if (failed) return false;
  if (!setHistory(d, &t->history, h)) {
    dropUnheld(d, h);
    return false;
  }
  t->score = source->score;
  return true;
}

// Unlinks a pruned token from its relatives before it is freed.
void detach(SearchToken* t) {
  if (t->linkFlag == 0 && t->parent.token) {
    SearchToken* p = t->parent.token;
    p->child.token = nullptr;
    p->secondChild = nullptr;
    if (p->linkFlag == 0 && p->parent.token && p->parent.token->secondChild == t) p->parent.token->secondChild = nullptr;
  } else {
    if (t->linkFlag == 1) *t->parent.nodeSlot = nullptr;
    if (t->child.token) t->child.token->parent.token = nullptr;
  }
}

// Brings a shared final token to this frame: its previous score leaves
// through its exit record (made, or refreshed once consumed), then it takes
// the boundary element's score.
bool update(Decoder* d, SearchToken* f, int32_t threshold) {
  if (f->updated == d->frame) return true;
  f->updated = d->frame;
  ExitRecord* x = f->child.exit;
  if (!x) {
    if (f->score <= threshold) {
      x = static_cast<ExitRecord*>(take(d, kRecordWords));
      if (!x) return outOfMemory(d);
      if (!retain(d, f->history)) {
        give(d, x, kRecordWords);
        return false;
      }
      *x = {d->exits, f->element, f->history, f, f->score};
      d->exits = x;
      f->child.exit = x;
    }
  } else if (x->score == kConsumed) {
    if (!setHistory(d, &x->history, f->history)) return false;
    x->element = f->element;
    x->score = f->score;
  }
  f->score = toScore(int32_t(f->score) + elementScore(d, f->element));
  return true;
}

// A token before the boundary element feeds its slot's shared final token.
bool feed(Decoder* d, SearchToken* t, int32_t threshold, Fresh* fresh) {
  const uint16_t* last = t->element + 1;
  const int32_t s = t->score;
  const int32_t through = s + elementScore(d, last);
  bool failed = false;
  HistoryRecord* h = pathOf(d, t, &failed);
  if (failed) return false;
  auto* f = static_cast<SearchToken*>(*t->slot);
  const bool created = !f;
  bool ok = true;
  if (created) {
    f = newToken(d, last, through, h);
    if (f) {
      f->slot = t->slot;
      f->updated = d->frame;
      f->next = fresh->head;
      fresh->head = f;
      if (!fresh->tail) fresh->tail = f;
      ++d->activeCount;
      *t->slot = f;
      track(d, f);
    }
    ok = f != nullptr;
  } else {
    ok = update(d, f, threshold);
    if (ok && through < f->score) {
      ok = setHistory(d, &f->history, h);
      f->score = toScore(through);
      track(d, f);
    }
  }
  if (ok) {
    ExitRecord* x = f->child.exit;
    if (x && s < x->score) {
      ok = setHistory(d, &x->history, h);
      x->score = int16_t(s);
    } else if (!x && (created || s <= threshold)) {
      ok = retain(d, h);
      x = ok ? static_cast<ExitRecord*>(take(d, kRecordWords)) : nullptr;
      if (ok && !x) {
        release(d, h);
        ok = outOfMemory(d);
      }
      if (x) {
        *x = {d->exits, last, h, f, int16_t(s)};
        d->exits = x;
        f->child.exit = x;
      }
    }
  }
  dropUnheld(d, h);
  return ok;
}

// One pass over the active tokens, made once for each loop variant so that
// the variant's tests drop out of the per-token path.
template <bool kVariantA>
bool tokenPass(Decoder* d, int32_t threshold) {
  Fresh fresh{d};
  const bool skip = d->skip != 0;
  const FrameScores scoreOf = frameScores(d);
  for (SearchToken** link = &d->tokens; *link;) {
    SearchToken* t = *link;
    const uint16_t* e = t->element;
    const int32_t s = t->score;
    const bool shared = !kVariantA && isLast(e);
    if (shared) {
      if (!update(d, t, threshold)) return false;
    } else if (!isLast(e) && !kVariantA && isLast(e + 1)) {
      if (!feed(d, t, threshold, &fresh)) return false;
    } else if (!isLast(e)) {
      if (!t->child.token) {
        const int32_t c = s + scoreOf(e + 1);
        if (c <= threshold) {
          SearchToken* child = spawn(d, t, t, e + 1, c, &fresh);
          if (!child) return false;
          t->child.token = child;
          if (t->linkFlag == 0 && t->parent.token) t->parent.token->secondChild = child;
          if (skip && !isLast(e + 1) && !t->secondChild && (kVariantA || !isLast(e + 2))) {
            const int32_t c2 = s + scoreOf(e + 2);
            if (c2 <= threshold) {
              SearchToken* second = spawn(d, t, child, e + 2, c2, &fresh);
              if (!second) return false;
              t->secondChild = second;
              child->child.token = second;
            }
          }
        }
      }
    } else {
      void** slot = t->slot;
      auto* x = static_cast<ExitRecord*>(*slot);
      if (!x) {
        if (s <= threshold) {
          if (!retain(d, t->history)) return false;
          x = static_cast<ExitRecord*>(take(d, kRecordWords));
          if (!x) {
            release(d, t->history);
            return outOfMemory(d);
          }
          *x = {d->exits, e, t->history, slot, int16_t(s)};
          d->exits = x;
          *slot = x;
        }
      } else if (x->score > s) {
        if (!setHistory(d, &x->history, t->history)) return false;
        x->element = e;
        x->score = int16_t(s);
      }
    }
    if (t->linkFlag == 0 && t->parent.token) {
      const SearchToken* p = t->parent.token;
      const SearchToken* source = nullptr;
      if (!skip || p->linkFlag) {
        if (p->score < s) source = p;
      } else {
        const SearchToken* g = p->parent.token;
        if (g && g->score < s && g->score < p->score) source = g;
        else if (p->score < s) source = p;
      }
      if (source && !takePath(d, t, source)) return false;
    }
    const int32_t next = shared ? int32_t(t->score) : int32_t(t->score) + scoreOf(e);
    if (next > threshold) {
      if (shared) {
        if (t->child.exit) {
          t->score = int16_t(std::min<int32_t>(next, kKeptLimit));
        } else {
          // A start token on the boundary element (a pronunciation without
          // states) also lets go of its start node, so later arrivals at its
          // entry start a new token instead of reaching the freed one.
          if (t->linkFlag == 1) *t->parent.nodeSlot = nullptr;
          if (*t->slot == t) *t->slot = nullptr;
          *link = t->next;
          releaseToken(d, t);
          --d->activeCount;
          continue;
        }
      } else if (t->linkFlag == 0 && t->parent.token && t->child.token) {
        t->score = int16_t(std::min<int32_t>(next, kKeptLimit));
      } else {
        detach(t);
        *link = t->next;
        releaseToken(d, t);
        --d->activeCount;
        continue;
      }
    } else {
      t->score = toScore(next);
    }
    track(d, t);
    link = &t->next;
  }
  return true;
}

}  // namespace

bool loopA(Decoder* d) {
  const int32_t floor = d->shift >= 32 ? 0 : (kSecondPassBeamFloor >> d->shift);
  if (d->beam.maxBeam < floor) d->beam.maxBeam = floor;
  const int32_t threshold = beamController(d, d->oneStepTarget ? d->oneStepTarget : d->target);
  d->best = nullptr;
  d->bestScore = INT16_MAX;
  return tokenPass<true>(d, threshold) && exitPass(d, threshold) && entryPass(d, threshold);
}

bool loopB(Decoder* d) {
  const int32_t threshold = beamController(d, d->target);
  d->best = nullptr;
  d->bestScore = INT16_MAX;
  return tokenPass<false>(d, threshold) && exitPass(d, threshold) && entryPass(d, threshold);
}

}  // namespace wordnet
