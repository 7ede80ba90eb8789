// The graph decoder's end of search: the result word ends traced back
// through the backtrace ring into the N-best paths, handed over with event 9.
#include <algorithm>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/graphdec/graph_decoder_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"

namespace graphdec {

namespace {

// Every result entry's histories as one run, its best first as a final candidate.
bool queueResults(Decoder* d, FinalQueue* finals) {
  WordHistRecord** records = nullptr;
  uint32_t count = 0;
  wordhist_List(d->history, &records, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const WordHistRecord* w = records[i];
    if (!(w->entry->word & kGrResultBit) || w->countB == 0) continue;
    uint32_t first = 0;
    if (!appendRun(d, w, &first)) return false;
    finalq_Push(finals, first, uint16_t(w->b[0].score), 0);
  }
  return true;
}

// The paths' scores made absolute, less the word penalties the first path
// carries (one amount for every path, so their order stays), their words
// turned from ring elements into grammar entries with their scores.
bool finishPaths(Decoder* d, NBestPathList* paths) {
  const uint32_t firstWords = paths->count ? paths->paths[0]->wordCount : 0;
  const int16_t penalties = int16_t(int32_t(firstWords ? firstWords - 1 : 0) * d->penalty);
  for (uint32_t p = 0; p < paths->count; ++p) {
    NBestPath* path = paths->paths[p];
    const int64_t total = int64_t(int16_t(uint16_t(path->score))) - penalties + d->offsetTotal;
    path->score = path->rawScore = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    for (uint32_t w = 0; w < path->wordCount; ++w) {
      void* element = nullptr;
      if (btring_Get(d->ring, uint32_t(path->words[w].reference), &element) != 0 || !element) return false;
      const auto* payload = static_cast<const BtWordEnd*>(element);
      path->words[w].reference = reinterpret_cast<uintptr_t>(payload->entry);
      path->words[w].score = uint32_t(int32_t(int16_t(payload->score)));
    }
  }
  return true;
}

bool spellPaths(Decoder* d) {
  const uint16_t n = uint16_t(std::clamp<uint32_t>(d->maxNBest, 1, 0xFFFF));
  NBestBuilder* builder = nullptr;
  if (nbest_Create(heapOf(d), kNBestModeRuns, n, d->ring, kBtWordEndScoreOffset, 0, 0, &builder) != 0)
    return outOfMemory(d);
  // The frame after the last one closes the final word ends.
  bool ok = btring_AddFrameMarker(d->ring) == 0 && queueResults(d, nbest_FinalQueue(builder)) &&
            pathlist_Create(heapOf(d), n, &d->paths) == 0;
  if (ok) {
    nbest_SetPathList(builder, d->paths);
    ok = nbest_Extract(builder) == 0;
  }
  nbest_Destroy(builder);
  if (!ok) return outOfMemory(d);
  if (!finishPaths(d, d->paths)) return false;
  d->result.paths = *d->paths;
  return true;
}

}  // namespace

int finishSearch(Decoder* d, bool discard) {
  if (d->failed) return 0;
  const TosContext* context = &d->module.context;
  releasePaths(d);
  const bool spelled = discard || !d->root || spellPaths(d);
  releaseSearch(d);
  d->module.process = &idleStep;
  if (!spelled) {
    releasePaths(d);
    return 0;
  }
  const uint32_t count = d->result.paths.count;
  // Posted last: the owner may destroy the decoder in answer.
  if (discard) tos_PostEvent(context, kDecoderEventNoResult, 0, 1);
  else if (count) tos_PostEvent(context, kDecoderEventResult, reinterpret_cast<TosArg>(&d->result), count);
  else tos_PostEvent(context, kDecoderEventNoResult, 0, 0);
  return 1;
}

}  // namespace graphdec
