// The word-network decoder's end of search: the final tokens, the lazy
// extraction of their paths over the alternatives recorded at word ends, and
// the N-best loop with the owner's accept word (event 13).
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "recognizer/engine/wordnet/wordnet_internal.h"
#include "runtime/qx_heap.h"

namespace wordnet {
namespace {

int byScore(const void* a, const void* b) {
  const int16_t x = (*static_cast<SearchToken* const*>(a))->score;
  const int16_t y = (*static_cast<SearchToken* const*>(b))->score;
  return x < y ? -1 : x > y ? 1 : 0;
}

void freeItems(Decoder* d, PathItem* i) {
  while (i) {
    PathItem* next = i->next;
    give(d, i, kRecordWords);
    i = next;
  }
}

void freePath(Decoder* d, PathRecord* p) {
  freeItems(d, p->first);
  give(d, p, kRecordWords);
}

// Keeps the tokens at the end of an end entry's pronunciation; drops every
// other token and every exit and entry record.
uint32_t keepFinalTokens(Decoder* d) {
  uint32_t kept = 0;
  for (SearchToken** link = &d->tokens; *link;) {
    SearchToken* t = *link;
    if (isLast(t->element) && isEndEntry(d, entryAfter(t->element))) {
      // Their relatives go now: nothing of them is followed any more.
      t->parent.token = nullptr;
      t->child.token = nullptr;
      t->secondChild = nullptr;
      t->linkFlag = 0;
      ++kept;
      link = &t->next;
      continue;
    }
    *link = t->next;
    releaseToken(d, t);
  }
  d->activeCount = kept;
  SearchToken* tokens = d->tokens;
  d->tokens = nullptr;
  releaseSearchState(d);
  d->tokens = tokens;
  d->activeCount = kept;
  return kept;
}

// A copy of `r` holding counts on its predecessor and on those of its
// alternatives (copied in order); its own count starts at 0.
HistoryRecord* copyRecord(Decoder* d, const HistoryRecord* r) {
  HistoryRecord* c = newHistory(d, r->predecessor, r->element, r->absScore);
  if (!c) return nullptr;
  c->endFrame = r->endFrame;
  AltHistory** tail = &c->alternatives;
  for (const AltHistory* a = r->alternatives; a; a = a->next) {
    auto* copy = static_cast<AltHistory*>(take(d, kSmallWords));
    if (!copy || !retain(d, a->predecessor)) {
      if (copy) give(d, copy, kSmallWords);
      dropUnheld(d, c);
      outOfMemory(d);
      return nullptr;
    }
    *copy = {a->predecessor, nullptr, a->absScore};
    *tail = copy;
    tail = &copy->next;
  }
  return c;
}

// Points `later` (or the final token, when null) at `replacement` in place of `old`.
void repoint(Decoder* d, HistoryRecord* later, SearchToken* f, HistoryRecord* replacement) {
  HistoryRecord** field = later ? &later->predecessor : &f->history;
  HistoryRecord* old = *field;
  ++replacement->count;
  *field = replacement;
  release(d, old);
}

PathItem* newItem(Decoder* d, int32_t element, int32_t absScore, uint32_t endFrame, PathItem* next) {
  auto* item = static_cast<PathItem*>(take(d, kRecordWords));
  if (!item) return nullptr;
  *item = {element, absScore, endFrame, 0, next};
  return item;
}

// Steps 3 and 5 of an extraction run over the chain on the release stack;
// whatever happens, the stack is emptied.
void drainStack(Decoder* d) {
  while (!stackEmpty(d)) popStack(d);
}

// Moves the alternative of lowest absolute score to the head (a lower score
// strictly wins).
void lowestFirst(HistoryRecord* r) {
  AltHistory** best = &r->alternatives;
  for (AltHistory** l = &(*best)->next; *l; l = &(*l)->next)
    if ((*l)->absScore < (*best)->absScore) best = l;
  if (best == &r->alternatives) return;
  AltHistory* a = *best;
  *best = a->next;
  a->next = r->alternatives;
  r->alternatives = a;
}

// Advances F to its next-best path: the earliest boundary with alternatives
// takes its best one, every later boundary is copied onto the new chain with
// its score moved by the change and may switch to a better alternative.
bool advance(Decoder* d, SearchToken* f) {
  HistoryRecord* last = nullptr;
  int32_t delta = 0;
  bool ok = true;
  while (!stackEmpty(d)) {
    HistoryRecord* r = static_cast<HistoryRecord*>(popStack(d));
    if (!ok) continue;
    if (!last) {
      if (!r->alternatives) continue;
      lowestFirst(r);
      AltHistory* head = r->alternatives;
      auto* r2 = static_cast<HistoryRecord*>(take(d, kRecordWords));
      if (!r2) {
        ok = outOfMemory(d);
        continue;
      }
      *r2 = {head->predecessor, head->next, head->absScore, 0, r->endFrame, r->element};
      give(d, head, kSmallWords);
      r->alternatives = nullptr;
      delta = int16_t(r2->absScore - r->absScore);
      last = r2;
      continue;
    }
    HistoryRecord* c = copyRecord(d, r);
    if (!c) {
      ok = false;
      continue;
    }
    release(d, c->predecessor);
    c->predecessor = last;
    ++last->count;
    c->absScore += delta;
    AltHistory* better = nullptr;
    for (AltHistory* a = c->alternatives; a; a = a->next)
      if (a->absScore < (better ? better->absScore : c->absScore)) better = a;
    if (better) {
      std::swap(better->predecessor, c->predecessor);
      std::swap(better->absScore, c->absScore);
    }
    delta = c->absScore - r->absScore;
    last = c;
  }
  if (!ok) {
    dropUnheld(d, last);
    return false;
  }
  if (last) {
    if (!retain(d, last)) {
      dropUnheld(d, last);
      return false;
    }
    release(d, f->history);
    f->history = last;
    f->score = toScore(int32_t(f->score) + delta);
  } else {
    release(d, f->history);
    f->history = nullptr;
    f->score = kConsumed;
  }
  return true;
}

// The current best path of F, then F advanced to its next; null when F is
// exhausted or memory ran out (the flag tells which).
PathRecord* extract(Decoder* d, SearchToken* f) {
  if (!f->history) {
    f->score = kConsumed;
    return nullptr;
  }
  const uint16_t* elements = d->network->elements;
  PathItem* first = newItem(d, int32_t(f->element - elements), absolute(d, f->score), uint32_t(d->frame) + 1, nullptr);
  if (!first) {
    outOfMemory(d);
    return nullptr;
  }
  bool ok = true;
  HistoryRecord* later = nullptr;
  for (HistoryRecord* h = f->history; h && h->element && ok;) {
    // Every shared record is copied, F's own history too: final tokens that
    // share a word end would otherwise lose its alternatives when the first
    // of them advances.
    if (h->count > 1) {
      HistoryRecord* c = copyRecord(d, h);
      if (!c) {
        ok = false;
        break;
      }
      repoint(d, later, f, c);
      h = c;
    }
    const HistoryRecord* p = h->predecessor;
    if (!p || p->endFrame != h->endFrame || p->element != h->element) {
      PathItem* item = newItem(d, int32_t(h->element - elements), h->absScore, h->endFrame, first);
      if (!item) {
        ok = outOfMemory(d);
        break;
      }
      first = item;
    }
    if (!pushStack(d, h)) {
      ok = false;
      break;
    }
    later = h;
    h = h->predecessor;
  }
  auto* path = ok ? static_cast<PathRecord*>(take(d, kRecordWords)) : nullptr;
  if (ok && !path) ok = outOfMemory(d);
  if (ok) {
    *path = {absolute(d, f->score), first, nullptr};
    ok = advance(d, f);
  }
  if (!ok) {
    drainStack(d);
    freeItems(d, first);
    if (path) give(d, path, kRecordWords);
    return nullptr;
  }
  return path;
}

// Moves the first token behind every token of strictly lower score.
void reinsertFirst(SearchToken** tokens, uint32_t count) {
  SearchToken* first = tokens[0];
  uint32_t i = 1;
  for (; i < count && tokens[i]->score < first->score; ++i) tokens[i - 1] = tokens[i];
  tokens[i - 1] = first;
}

}  // namespace

void releasePaths(Decoder* d) {
  for (PathRecord* p = d->result.firstPath; p;) {
    PathRecord* next = p->next;
    freePath(d, p);
    p = next;
  }
  d->result.firstPath = nullptr;
}

int finishSearch(Decoder* d, bool discard) {
  const TosContext* context = &d->module.context;
  if (discard) {
    tos_PostEvent(context, kDecoderEventNoResult, 0, 1);
    return 1;
  }
  releasePaths(d);
  const uint32_t count = d->network ? keepFinalTokens(d) : 0;
  if (count == 0) {
    tos_PostEvent(context, kDecoderEventNoResult, 0, 0);
    return 1;
  }
  auto** tokens = static_cast<SearchToken**>(heap_Alloc(systemOf(d)->heap, count * sizeof(SearchToken*)));
  if (!tokens) {
    outOfMemory(d);
    return 0;
  }
  uint32_t n = 0;
  for (SearchToken* t = d->tokens; t; t = t->next) tokens[n++] = t;
  ooc_QSort(tokens, n, sizeof(SearchToken*), &byScore);
  const int16_t best = tokens[0]->score;
  for (uint32_t i = 0; i < n; ++i) tokens[i]->score = int16_t(tokens[i]->score - best);

  const uint32_t wanted = std::max<uint32_t>(d->maxNBest, 1);
  uint32_t accepted = 0;
  PathRecord* first = nullptr;
  PathRecord* lastPath = nullptr;
  bool ok = true;
  while (accepted < wanted) {
    if (accepted > 0) reinsertFirst(tokens, n);
    PathRecord* path = extract(d, tokens[0]);
    if (!path) {
      ok = !systemOf(d)->outOfMemory;
      break;
    }
    uint32_t accept = 0;
    if (tos_PostEvent(context, kDecoderEventCandidate, reinterpret_cast<TosArg>(path->first),
                      reinterpret_cast<TosArg>(&accept)) != 0) {
      freePath(d, path);
      ok = false;
      break;
    }
    if (accept) {
      if (lastPath) lastPath->next = path;
      else first = path;
      lastPath = path;
      ++accepted;
      continue;
    }
    freePath(d, path);
    // A rejected token leaves the array; the last one is tried again, since
    // it has moved on to its next path.
    if (n >= 2) {
      for (uint32_t i = 1; i < n; ++i) tokens[i - 1] = tokens[i];
      --n;
    }
  }
  heap_Free(systemOf(d)->heap, tokens);
  d->result.firstPath = first;
  if (!ok) return 0;
  if (first) tos_PostEvent(context, kDecoderEventResult, reinterpret_cast<TosArg>(&d->result), 0);
  else tos_PostEvent(context, kDecoderEventNoResult, 0, 0);
  return 1;
}

}  // namespace wordnet
