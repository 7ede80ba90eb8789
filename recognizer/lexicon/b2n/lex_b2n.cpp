// LexB2N: broad phoneme strings through pass 5 of the built-in rule set.
#include "recognizer/lexicon/b2n/lex_b2n.h"

#include <cstring>

#include "recognizer/lexicon/b2n/b2n_rules.h"
#include "runtime/qx_heap.h"

namespace {

// Rewrites a phoneme string with one rule pass over a workspace of byte rows. LexB2N_DoLookup
// copies the request into the second row, lets the pass fill the third, squeezes that row in place
// and queues the result as a record. The workspace is built once in LexB2N_Con and reused, so each
// lookup starts with b2n_Reset, and two lookups on one object must not overlap.
LexB2N* self(void* object) { return static_cast<LexB2N*>(object); }

constexpr QxResult kNoNarrowForm = 0x86703457;
constexpr uint8_t kSoftMark = 173;  // written as "~" once deletion marks are gone
constexpr int32_t kStart = 1;

// Also takes a half-built workspace: its zeroed allocation leaves the rows that were never reached
// null, and they are skipped.
void freeWorkspace(HeapHandle heap, B2nWorkspace* ws) {
  if (!ws) return;
  b2n_RuleSetFree(heap, const_cast<B2nRuleSet*>(ws->ruleSet));
  for (uint8_t* row : ws->tiers) {
    if (row) heap_Free(heap, row);
  }
  if (ws->countRow) heap_Free(heap, ws->countRow);
  heap_Free(heap, ws);
}

B2nWorkspace* makeWorkspace(HeapHandle heap) {
  auto* ws = static_cast<B2nWorkspace*>(heap_Calloc(heap, 1, sizeof(B2nWorkspace)));
  if (!ws) return nullptr;
  bool ok = true;
  for (uint8_t*& row : ws->tiers) ok = ok && (row = static_cast<uint8_t*>(heap_Alloc(heap, kB2nRowBytes)));
  ok = ok && (ws->countRow = static_cast<uint8_t*>(heap_Alloc(heap, kB2nRowBytes)));
  ok = ok && (ws->ruleSet = b2n_RuleSetCreate(heap));
  if (!ok) {
    freeWorkspace(heap, ws);
    return nullptr;
  }
  return ws;
}

// Tier 3 over start..end without deletion marks, in place; answers the
// length.
int32_t compactNarrowTier(B2nWorkspace* ws, int32_t end) {
  uint8_t* tier = ws->tiers[2];
  int32_t out = kStart - 1;
  // Positions count from 1, hence p - 1. The write index never passes the read index, so rewriting
  // in place loses nothing: 'a', kB2nDeleted, 173, ' ' becomes "a~_" with length 3.
  for (int32_t p = kStart; p <= end; ++p) {
    uint8_t b = tier[p - 1];
    if (b == kB2nDeleted) continue;
    if (b == kSoftMark) b = '~';
    else if (b == ' ') b = '_';
    else if (b == '*') b = '|';
    tier[out++] = b;
  }
  tier[out] = 0;
  return out - (kStart - 1);
}

}  // namespace

extern "C" {

LEX_LINK_CLASS(LexB2N, LexB2N_Term, LexB2N_DoLookup, LexB2N_Accepts)

QxResult LexB2N_Con(void* object, HeapHandle heap, void* next) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  LexB2N* s = self(object);
  s->workspace = makeWorkspace(heap);
  LEX_INSTALL_LINK(object, LexB2N, LexB2N_Term, LexB2N_DoLookup, LexB2N_Accepts);
  return s->workspace ? 0 : qx::result(0x8670200A);
}

QxResult LexB2N_Term(void* object) {
  LexB2N* s = self(object);
  freeWorkspace(s->chain.heap, s->workspace);
  s->workspace = nullptr;
  return LexChain_Term(object);
}

int LexB2N_Accepts(void*, uint32_t kind) { return kind == kTrecPhonemes; }

QxResult LexB2N_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  B2nWorkspace* ws = self(object)->workspace;
  const auto* bytes = static_cast<const uint8_t*>(request->data);
  uint32_t n = trec::byteCount(request);
  // At most two trailing zeros go: 'a', 'b', 0, 0 gives n = 2, while a third zero would stay in
  // the string.
  for (int i = 0; i < 2 && n > 0 && bytes[n - 1] == 0; ++i) --n;
  if (n > kB2nLongestRequest || n > kB2nLongestString) return kNoNarrowForm;

  b2n_Reset(ws);
  if (n > 0) std::memcpy(ws->tiers[1] + kStart - 1, bytes, n);
  // The end is inclusive: three bytes give 3, and an empty string gives 0, just below kStart. The
  // pass may move it, so the length is taken from the updated value.
  int32_t end = kStart + int32_t(n) - 1;
  if (!ws->ruleSet->passes[kB2nNarrowPass](ws, kStart, &end)) return kNoNarrowForm;
  const int32_t length = compactNarrowTier(ws, end);
  if (length <= 0) return kNoNarrowForm;
  return lex::queueCopy(queue, ws->tiers[2], uint32_t(length), kTrecPhonemes, kTrecFromBroadToNarrow);
}

}  // extern "C"
