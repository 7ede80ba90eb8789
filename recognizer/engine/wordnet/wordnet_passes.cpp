// The passes both frame loops share: arrivals at an entry from the exit
// records, and the entry pass that starts the successors' pronunciations.
#include "recognizer/engine/wordnet/wordnet_internal.h"

namespace wordnet {

SearchToken* newToken(Decoder* d, const uint16_t* element, int32_t score, HistoryRecord* history) {
  auto* t = static_cast<SearchToken*>(take(d, kTokenWords));
  if (!t) {
    outOfMemory(d);
    return nullptr;
  }
  if (!retain(d, history)) {
    give(d, t, kTokenWords);
    return nullptr;
  }
  *t = {};
  t->element = element;
  t->score = toScore(score);
  t->history = history;
  return t;
}

// Frees a record that nothing counts yet, such as one just made by newHistory. The count of 1 lets
// release take it to 0 the normal way, so the counts it holds on other records go too.
void dropUnheld(Decoder* d, HistoryRecord* h) {
  if (!h || h->count != 0) return;
  h->count = 1;
  release(d, h);
}

bool arrive(Decoder* d, ExitRecord* x) {
  const uint32_t e = entryAfter(x->element);
  EntryRecord* r = d->entrySlots[e];
  const int32_t abs = absolute(d, x->score);
  // A record can stand here without a history: entryPass takes the history away but keeps the
  // record while its nodes hold tokens. It then gets a new history, as a new record would.
  if (!r || !r->history) {
    HistoryRecord* h = newHistory(d, x->history, x->element, abs);
    if (!h) return false;
    h->count = 1;
    if (!r) {
      r = static_cast<EntryRecord*>(take(d, kRecordWords));
      if (!r) {
        release(d, h);
        return outOfMemory(d);
      }
      *r = {d->entries, x->score, h, e, nullptr};
      d->entries = r;
      d->entrySlots[e] = r;
    } else {
      r->score = x->score;
      r->history = h;
    }
  } else {
    if (!retain(d, x->history)) return false;
    auto* a = static_cast<AltHistory*>(take(d, kSmallWords));
    if (!a) {
      release(d, x->history);
      return outOfMemory(d);
    }
    *a = {x->history, r->history->alternatives, abs};
    r->history->alternatives = a;
    // Lower is better. The counts move with the swapped pointers, so none is changed. With the
    // entry at 40 and the exit at 30, the history takes the exit's predecessor and absolute score,
    // and the alternative keeps the former ones.
    if (x->score < r->score) {
      // The better arrival becomes the main path; the record keeps the
      // element of the first.
      r->score = x->score;
      std::swap(a->predecessor, r->history->predecessor);
      std::swap(a->absScore, r->history->absScore);
    }
  }
  release(d, x->history);
  x->history = nullptr;
  x->score = kConsumed;
  return true;
}

bool exitPass(Decoder* d, int32_t threshold) {
  for (ExitRecord** link = &d->exits; *link;) {
    ExitRecord* x = *link;
    if (x->score > threshold) {
      release(d, x->history);
      // The owner still points at this record, so that pointer is cleared before the record
      // returns to the pool. In variant A the owner is the pointer's address, otherwise the token.
      if (d->variantA) *static_cast<void**>(x->owner) = nullptr;
      else static_cast<SearchToken*>(x->owner)->child.exit = nullptr;
      *link = x->next;
      give(d, x, kRecordWords);
      continue;
    }
    if (!arrive(d, x)) return false;
    link = &x->next;
  }
  return true;
}

bool entryPass(Decoder* d, int32_t threshold) {
  const WordNetwork& n = *d->network;
  const FrameScores scoreOf = frameScores(d);
  for (EntryRecord** link = &d->entries; *link;) {
    EntryRecord* r = *link;
    if (r->score <= threshold) {
      // The nodes stand in the order of the links and their pronunciations, so one cursor moving
      // forward beside the loops finds the token already running for a pronunciation, if there is
      // one.
      StartNode** at = &r->nodes;
      const int32_t arrival = r->score;
      const ActiveLink* const linksEnd = d->activeBounds[r->entry + 1];
      for (const ActiveLink* p = d->activeBounds[r->entry]; p < linksEnd; ++p) {
        const uint32_t s = p->successor;
        const int32_t base = int32_t(n.penalties[s]) + arrival;
        const uint32_t pronEnd = n.pronunciations[s + 1];
        for (uint32_t q = n.pronunciations[s]; q < pronEnd; ++q) {
          const uint16_t* b = n.elements + n.pronunciations[q];
          const int32_t v = base + scoreOf(b);
          StartNode* node = *at;
          if (node && node->token && node->token->element == b) {
            SearchToken* t = node->token;
            if (v < t->score) {
              if (!setHistory(d, &t->history, r->history)) return false;
              t->score = toScore(v);
              track(d, t);
            }
            at = &node->next;
          } else if (v <= threshold) {
            SearchToken* t = newToken(d, b, v, r->history);
            if (!t) return false;
            // An empty node is reused. If the node holds another pronunciation's token, a fresh
            // one goes in front of it, which keeps the order the cursor relies on.
            if (!node || node->token) {
              auto* fresh = static_cast<StartNode*>(take(d, kNodeWords));
              if (!fresh) {
                releaseToken(d, t);
                return outOfMemory(d);
              }
              *fresh = {node, nullptr};
              *at = fresh;
              node = fresh;
            }
            node->token = t;
            t->linkFlag = 1;
            t->parent.nodeSlot = &node->token;
            // The first startCount slots belong to the start entries: with 3 of them, the link at
            // position 5 uses slot 8. A link's pronunciations share its slot.
            t->slot = &d->recombination[d->startCount + p->position];
            t->next = d->tokens;
            d->tokens = t;
            ++d->activeCount;
            track(d, t);
            at = &node->next;
          } else if (node && !node->token) {
            *at = node->next;
            give(d, node, kNodeWords);
          }
        }
      }
      // The tokens started above hold counts of their own. With the history cleared, the next
      // arrival opens a new one instead of adding an alternative to this one.
      release(d, r->history);
      r->history = nullptr;
      r->score = kConsumed;
    }
    for (StartNode** at = &r->nodes; *at;) {
      StartNode* node = *at;
      if (node->token) {
        at = &node->next;
        continue;
      }
      *at = node->next;
      give(d, node, kNodeWords);
    }
    if (!r->nodes) {
      d->entrySlots[r->entry] = nullptr;
      *link = r->next;
      give(d, r, kRecordWords);
      continue;
    }
    link = &r->next;
  }
  return true;
}

}  // namespace wordnet
