// The actions of the recognizer's state machine on the main road: end of
// speech, the decoders' results and no-results, the scheduling of the second
// pass, and the owner's check of each N-best candidate.
//
// Actions 9-15 belong to the segmenter branch (asrspill_segmenter_actions.cpp).
// Action 16 (the graph decoder's candidates) belongs to a path this engine
// does not run; it answers 1 like an unknown action.
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint8_t kNoModules[] = {0};
constexpr uint32_t kListGrowth = 10;

int endOfSpeech(RecognizerInstance* in, TosArg frame) {
  in->endOfUtterance = 1;
  if (in->owner.endOfUtterance &&
      asr::callbackResult(in, in->owner.endOfUtterance(uint32_t(frame), &in->ownerPair)) != 0) {
    return 1;
  }
  in->frameModules = kNoModules;  // later frames of the utterance run nothing
  return 0;
}

int resultReady(RecognizerInstance* in, TosArg data, int32_t kind, TosArg arg) {
  in->resultReady = 1;
  in->pendingResult = reinterpret_cast<void*>(data);
  in->pendingKind = uint32_t(kind);
  in->pendingArg = arg;
  return 0;
}

int firstPassResult(RecognizerInstance* in, TosArg data, TosArg arg) {
  if (asr::secondPassOn(in) || in->mode == kAsrModeTwoPass) {
    if (asr::post(in, 2) != 0) return 1;
    in->secondPassPending = 1;
    in->secondPassResult = reinterpret_cast<void*>(data);
    in->secondPassArg = arg;
    return 0;
  }
  if (asr::post(in, 7) != 0) return 1;
  const int32_t kind = in->mode == kAsrModeTree ? asr::kKindTree : in->mode == kAsrModeGraph ? asr::kKindGraph
                                                                                             : asr::kKindWordNet;
  // The result is there to fetch: the owner is told as for a second pass's.
  return resultReady(in, data, kind, in->mode == kAsrModeTree ? arg : 0);
}

// The words of a candidate path, offered to the owner.
int checkCandidate(RecognizerInstance* in, const PathItem* first, uint32_t* accept) {
  if (in->secondPassPending || !in->owner.candidateCheck) {
    *accept = 1;
    return 0;
  }
  const WordNetwork* net = asr::networkInUse(in);
  uint32_t* list = nullptr;
  uint32_t count = 0, room = 0;
  for (const PathItem* it = first; it && net; it = it->next) {
    const auto e = uint32_t(it->element);
    if (e + 2 >= net->elementCount || !(net->elements[e] & kWordNetEndBit)) continue;
    if (count == room) {
      room += kListGrowth;
      auto* grown = static_cast<uint32_t*>(heap_Realloc(in->heap, list, room * sizeof(uint32_t)));
      if (!grown) {
        heap_Free(in->heap, list);
        in->system.outOfMemory = 1;
        asr::fail(in, kAsrOutOfMemory);
        return 1;
      }
      list = grown;
    }
    list[count++] = uint32_t(net->elements[e + 1]) | uint32_t(net->elements[e + 2]) << 16;
  }
  const QxResult answer = in->owner.candidateCheck(list, count, accept, &in->ownerPair);
  heap_Free(in->heap, list);
  return asr::callbackResult(in, answer) != 0;
}

}  // namespace

extern "C" int asrspill_DispatchAction(uint8_t action, TosSystem* system, uint8_t, uint8_t, TosArg data,
                                       TosArg arg) {
  auto* in = reinterpret_cast<RecognizerInstance*>(system);
  switch (action) {
    case 1:
      return endOfSpeech(in, data);
    case 2:
      return resultReady(in, data, asr::kKindWordNet, 0);
    case 3:
      return firstPassResult(in, data, arg);
    case 4:
      return checkCandidate(in, reinterpret_cast<const PathItem*>(data), reinterpret_cast<uint32_t*>(arg));
    case 7:
      // The two-pass mode: each stretch's decoding brings a new list.
      in->secondPassResult = reinterpret_cast<void*>(data);
      return 0;
    case 5:
      return asrspill_ActCheckTreeCandidate(in, int32_t(intptr_t(data)), reinterpret_cast<uint32_t*>(arg));
    case 16:
      return asrspill_ActCheckWordCandidate(in, uint32_t(data), reinterpret_cast<uint32_t*>(arg));
    case 6:
    case 8:
      return resultReady(in, data, asr::kKindEmpty, arg);
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return asr::segmenterAction(in, action, data);
    default:
      return 1;
  }
}
