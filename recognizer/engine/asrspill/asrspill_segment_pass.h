#pragma once
// What the two editions' second passes of the two-pass mode (mode 3) share:
// the decoders switched to the word loop for re-decoding stretches of the
// stored frames and back, the decoding of one stretch, and the removal of
// the result's items that were left without words.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/networks/word_network.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

namespace asr {

// The decoders on the word loop (the mode-3 view) with end-of-speech
// detection off, `nBest` paths per stretch and the loop's accuracy target,
// the frame readers detached; leave() puts back the first-pass network, the
// parameters, the caller's N-best count and the readers, as far as enter()
// got, and posts 7 (unless the instance is ready) and 21.
struct SegmentPass {
  RecognizerInstance* in;
  uint32_t nBest;
  int32_t trailingSilence = 0, maxNBest = 0;
  uint32_t storedMaxNBest = 0, accuracy = 0;
  // The pruning target of the word loop (the second-pass estimate's value
  // for this mode); 0 keeps the first pass's.
  uint32_t loopAccuracy = 0;
  bool entered = false, readersDetached = false;

  bool enter();
  bool leave();
  // Leaves, then stores `r` as the pending result of kind 3 when every step
  // went well (`ok`), else frees it and leaves no result pending: 0 or 1.
  uint32_t finish(LowLevelResult* r, bool ok);
};

// Re-decodes stored frames [start, end) over the network the decoder holds
// (events 31 and 32 around the frames, the segment state reset first); with
// `replay` the scorer replays the first pass's records from `start` (event
// 113). The decoder's list lands in the instance's N-best record. 0 or 1.
uint32_t decodeStoredFrames(RecognizerInstance* in, uint32_t start, uint32_t end, bool replay);

// Removes every item without alternatives, moving the later ones down.
void removeEmptyItems(RecognizerInstance* in, AsrHypothesis* h);

// The path's first boundary in the word loop's element array, or -1 when it
// names none there; loopWord() is the word that element `e` names.
int64_t loopWordElement(const WordNetwork* view, const PathRecord* p);
inline uint32_t loopWord(const WordNetwork* view, int64_t e) {
  return uint32_t(view->elements[e + 1]) | uint32_t(view->elements[e + 2]) << 16;
}

// Marks the instance out of memory and fails it with that status: false.
bool outOfMemory(RecognizerInstance* in);

}  // namespace asr
