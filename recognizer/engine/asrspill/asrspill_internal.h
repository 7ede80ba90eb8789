#pragma once
// What the asrspill_ entry points share: recording a status, posting the
// instance's events, the graph tables and the actions of its state machine.
#include <cstdint>
#include <initializer_list>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/tos/tos_state_table.h"

namespace asr {

// The per-frame run of the main decoder with the extra-event detector.
inline constexpr uint8_t kMainDecoderRun[] = {2, 5, 0};
// The per-frame run of the segmenter branch.
inline constexpr uint8_t kSegmenterRun[] = {3, 0};
// The per-frame run of the graph decoder with the extra-event detector.
inline constexpr uint8_t kGraphDecoderRun[] = {6, 5, 0};
// The per-frame run of the tree decoder with the extra-event detector.
inline constexpr uint8_t kTreeDecoderRun[] = {4, 5, 0};

// Result kinds of the pending result (0: none).
enum : int32_t { kKindNone = 0, kKindEmpty = -1, kKindWordNet = 1, kKindTree = 2, kKindTwoPass = 3, kKindGraph = 7 };

// At the start of a call: no error recorded, and memory that ran out in an
// earlier call (which that call reported) does not fail this one.
inline void clearError(RecognizerInstance* in) {
  in->system.lastError = 0;
  in->system.errorConsumed = 0;
  in->system.outOfMemory = 0;
}
// Records the status (unless an error is already recorded) and answers it.
inline uint32_t fail(RecognizerInstance* in, uint32_t status) {
  tos_SetError(&in->context, status);
  return status;
}
// The low byte of the recorded error, 2 when memory ran out.
inline uint32_t recorded(const RecognizerInstance* in) {
  if (in->system.outOfMemory) return kAsrOutOfMemory;
  return in->system.lastError & 0xFF;
}
// After a failed event or builder: 2 when memory ran out, else 1.
inline uint32_t failedStep(RecognizerInstance* in) {
  if (in->system.outOfMemory) return fail(in, kAsrOutOfMemory);
  return fail(in, kAsrFailed);
}
inline int post(RecognizerInstance* in, uint8_t event, TosArg data = 0, TosArg arg = 0) {
  return tos_PostEvent(&in->context, event, data, arg);
}
template <typename T>
inline TosArg arg(T* p) {
  return reinterpret_cast<TosArg>(p);
}
// A queue message on one of the instance's reader slots.
int readerMessage(RecognizerInstance* in, uint8_t message);
inline bool inState(const RecognizerInstance* in, std::initializer_list<uint16_t> states) {
  for (uint16_t s : states) {
    if (in->system.state == s) return true;
  }
  return false;
}
// The states in which frames are fed: started and listening.
bool inRunState(const RecognizerInstance* in);

// Whether the second pass runs: the caller's parameter 17, which acts and
// reads as 0 while a mode-9 context is installed (the caller's value comes
// back with the next context of another mode).
inline bool secondPassOn(const RecognizerInstance* in) {
  return in->secondPassEnable != 0 && in->mode != kAsrModeWordNetFlag16;
}

// Drops the pending result of the last utterance.
void dropPendingResult(RecognizerInstance* in);
// Sets up module 5 for the installed context, or removes it: 0 or a status.
uint32_t setUpExtraEvents(RecognizerInstance* in);
// Graph mode: whether the context carries both graphs (setting words 0 and
// 6), and the installation of the installed context's graph network.
bool carriesGraphs(const CtxContextHandle* context);
// Event 41 (the decoders let go of their networks), and the graph decoder
// told directly also when memory has run out.
void releaseFromDecoders(RecognizerInstance* in);
uint32_t installGraphNetwork(RecognizerInstance* in);
// The tree modes' installation: the early refusals (9 for a mode-8
// context without its prebuilt tree, 14 for a path limit outside 1-100),
// then the tree network handed to the tree decoder (0 or a status); and the
// activation of entries in mode 2.
uint32_t checkTreeRequest(RecognizerInstance* in, const CtxContextHandle* context, uint32_t mode, uint32_t requested,
                          const void* option);
uint32_t installTreeNetwork(RecognizerInstance* in, uint32_t requested, const void* option);
uint32_t setTreeActivation(RecognizerInstance* in, const uint32_t* list, int32_t count);
// The network the decoder walks: the second-pass one while installed.
const WordNetwork* networkInUse(const RecognizerInstance* in);
// Hands the first-pass network and the configuration back to the decoders;
// remembers a failure so that the next start tries again.
bool reinstallFirstPassNetwork(RecognizerInstance* in);

// The segmenter branch: its states, its actions (9-15), and the status
// that waits for the owner handed to the status-request callback (a
// nonzero answer records 11 and comes back as its low 13 bits).
bool inSegmenterBranch(const RecognizerInstance* in);
int segmenterAction(RecognizerInstance* in, uint8_t action, TosArg data);
uint32_t reportStatus(RecognizerInstance* in);

// asrspill_SetParam and asrspill_GetParam leaving the recorded error as it
// was (memory that runs out inside still shows in the out-of-memory flag).
uint32_t setParamKeepError(RecognizerInstance* in, uint32_t id, int32_t value);
uint32_t getParamKeepError(RecognizerInstance* in, uint32_t id, int32_t* value);

// A callback's result word as a status: 0, or 11 recorded (with the
// out-of-memory flag when its number is 2).
uint32_t callbackResult(RecognizerInstance* in, QxResult word);

}  // namespace asr

extern "C" int asrspill_DispatchAction(uint8_t action, TosSystem* system, uint8_t poster, uint8_t event, TosArg data,
                                       TosArg arg);
