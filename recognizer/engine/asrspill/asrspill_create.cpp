// Creation and destruction of the low-level recognizer: the instance record,
// its module graph with the parameter rows of the decoders, and the owner's
// four queue ends.
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

// Builds an instance in one zeroed block, wires its modules and queues from static tables, and
// takes it apart again. asrspill_Create fills in the callbacks, starts the module system and posts
// three set-up events; the magic is written only after they succeed, so asrspill_CheckHandle
// refuses anything less. asrspill_Destroy lets the context go first, then data and buffers, then
// the module system, and the block last.
uint32_t asrspill_LastCreateError = 0;

namespace {

constexpr uint32_t kCreateOutOfMemory = 0x8000200A;
constexpr uint8_t kFeatureQueue = 7, kFlagQueue = 8;

// Modules 1 and 2 with the graph; the others on demand.
constexpr uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 3, 0, 4, 0, 5, 0, 6, 0, 0xFF, 0};
constexpr uint8_t kQueues[] = {kFeatureQueue, 1, 0, kFlagQueue, 1, 0, 0xFF, 0, 0};
// Every decoder reads flags on input 0 and features on input 1; the
// segmenter, whose rows come last, features on input 0 and flags on input
// 1. The instance reads both back to keep frames for a second pass.
constexpr uint8_t kConnections[] = {8, 2, 7, 2, 8, 4, 7, 4, 8, 6, 7, 6, 7, 5, 7, 0, 8, 0, 7, 3, 8, 3, 0xFF, 0};

// The 0xFF row ends the table, so new rows go before it.
constexpr TosParamRow kParams[] = {
    {2, 0, 6, 60},  {2, 0, 11, 2500}, {2, 0, 9, 10000}, {2, 0, 14, 512}, {2, 0, 7, 5},   {2, 0, 15, 24},
    {2, 0, 10, 20}, {3, 0, 4, 30},    {3, 0, 5, 100},   {3, 0, 1, 24},   {4, 0, 15, 24}, {4, 0, 14, 512},
    {5, 0, 15, 24}, {6, 0, 15, 24},   {6, 0, 14, 512},  {0xFF, 0, 0, 0},
};

// The cast holds only while `system` is the first member of RecognizerInstance.
RecognizerInstance* instanceOf(TosSystem* s) { return reinterpret_cast<RecognizerInstance*>(s); }

int portCheck(TosSystem*, unsigned inputs, unsigned outputs) { return inputs == 2 && outputs == 2 ? 0 : 1; }

int asReader(TosSystem* s, TosQueue* q, uint16_t slot) {
  RecognizerInstance* in = instanceOf(s);
  // The call does not say which queue it brings, so order decides: kConnections lists queue 7 for
  // the owner before queue 8, and the first call is taken as the features. Swapping those pairs
  // would swap the two readers.
  if (!in->featureQueue) {
    in->featureQueue = q;
    in->featureReaderSlot = slot;
  } else if (!in->flagQueue) {
    in->flagQueue = q;
    in->flagReaderSlot = slot;
  }
  return 0;
}

int asWriter(TosSystem* s, TosQueue* q) {
  RecognizerInstance* in = instanceOf(s);
  // Told apart by order as in asReader, but a third queue is refused here.
  if (!in->featureQueueCreated) {
    in->featureQueueCreated = q;
    in->featureWriteQueue = q;
  } else if (!in->flagWriteQueue) {
    in->flagWriteQueue = q;
  } else {
    return 1;
  }
  return 0;
}

void freeNothing(HeapHandle, const TosStateTables*) {}

// Only settings that differ from zero need a value, as the instance comes from heap_Calloc;
// setFlags is cleared before event 74 hands out decoderConfig.
void initParameters(RecognizerInstance* in) {
  in->secondPassEnable = 1;
  in->param26 = 240;
  in->minusTen = -10;
  in->minusTwenty = -20;
  in->extraEventEnable = 1;
  in->decoderConfig.setFlags = 0;
}

}  // namespace

extern "C" {

uint32_t asrspill_CheckHandle(const RecognizerInstance* in) {
  if (!in) return kAsrNullInstance;
  return in->magic == kAsrInstanceMagic ? kAsrOk : kAsrNotInstance;
}

// Null means failure. asrspill_LastCreateError is not reset on entry, and null callbacks or a
// set-up event that fails for a reason other than memory leave it as it was.
RecognizerInstance* asrspill_Create(HeapHandle heap, const AsrOwnerCallbacks* callbacks, void* user) {
  if (!callbacks) return nullptr;
  auto* in = static_cast<RecognizerInstance*>(heap_Calloc(heap, 1, sizeof(RecognizerInstance)));
  if (!in) {
    asrspill_LastCreateError = qx::result(kCreateOutOfMemory);
    return nullptr;
  }
  in->callbacks.moduleFactory = asrspill_ModuleFactory;
  in->callbacks.ownerPortCheck = portCheck;
  in->callbacks.ownerAsReader = asReader;
  in->callbacks.ownerAsWriter = asWriter;
  in->context = {&in->system, kTosOwnerId};
  in->heap = heap;
  in->owner = *callbacks;
  // 160 samples at 16000 a second make a frame of 10 ms; attaching language data replaces both
  // numbers.
  in->samplesPerFrame = 160;
  in->sampleRate = 16000;
  in->timeScaleNumerator = 1;
  in->timeScaleDenominator = 1;
  in->inputFormat = kAsrInputNotChosen;
  if (tos_SystemInit(&in->system, heap, &in->callbacks, kParams, nullptr, kModules, kQueues, kConnections,
                     asrspill_GetStateTables, freeNothing, asrspill_DispatchAction, 0, kAsrStateNoData) != 0) {
    heap_Free(heap, in);
    asrspill_LastCreateError = qx::result(kCreateOutOfMemory);
    return nullptr;
  }
  in->lastStatus = 5;  // no status waits for the owner
  initParameters(in);
  bool ok = asr::post(in, 42) == 0;
  ok = ok && asr::post(in, 73, asr::arg(&in->scorerParams)) == 0;
  ok = ok && asr::post(in, 74, asr::arg(&in->decoderConfig), 1) == 0;
  if (!ok) {
    if (in->system.outOfMemory) asrspill_LastCreateError = qx::result(kCreateOutOfMemory);
    // The module system lives inside the block, so it is ended before the block is freed.
    tos_SystemTerm(&in->system);
    heap_Free(heap, in);
    return nullptr;
  }
  in->magic = kAsrInstanceMagic;
  in->ownerPair.user = user;
  return in;
}

uint32_t asrspill_Destroy(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  // Only an idle instance goes; anything else is left as it is.
  if (!asr::inState(in, {kAsrStateNoData, kAsrStateNoContext, kAsrStateReady, 20})) {
    return asr::fail(in, kAsrWrongState);
  }
  asrspill_ReleaseSecondPass(in);
  asr::dropPendingResult(in);
  const HeapHandle heap = in->heap;
  if (in->installedContext) {
    // Without an argument event 112 takes back the two-pass record table. If either event fails,
    // the magic is still in place and the handle stays valid.
    if (in->mode == kAsrModeTwoPass && asr::post(in, 112) != 0) return asr::failedStep(in);
    if (asr::post(in, 41) != 0) return asr::failedStep(in);
    asrspill_ReleaseNetworks(in);
  }
  if (in->langData) langdata_Close(heap, in->langData);
  in->langData = nullptr;
  heap_Free(heap, in->extraEventAccessor);
  heap_Free(heap, in->storedFrames);
  heap_Free(heap, in->frameBuffer);
  // Cleared because tos_SystemTerm may fail below: the instance then lives on, and a second call
  // must not free these again.
  in->extraEventAccessor = nullptr;
  in->storedFrames = in->storedWrite = in->storedEnd = nullptr;
  in->frameBuffer = nullptr;
  if (tos_SystemTerm(&in->system) != 0) return kAsrFailed;
  in->magic = 0;
  heap_Free(heap, in);
  return kAsrOk;
}

const char* asrspill_GetDataVersion(void) { return "838860801"; }
uint32_t asrspill_GetVersion(void) { return 0x02030000; }

int asrspill_SetNamedData(RecognizerInstance* in, const char* name, const void* data, uint32_t size) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return int(s);
  return tos_SetNamedData(&in->system, name, data, size);
}

}  // extern "C"

namespace asr {

int readerMessage(RecognizerInstance* in, uint8_t message) {
  // Both queues get the message even if the first answers 0; the result is 1 only when both
  // answers are nonzero.
  const int a = tos_QueueMessage(in->featureQueue, message, in->featureReaderSlot, 0);
  const int b = tos_QueueMessage(in->flagQueue, message, in->flagReaderSlot, 0);
  return a && b;
}

bool inRunState(const RecognizerInstance* in) {
  // State 20 is absent here: asrspill_Destroy accepts it as idle.
  return inState(in, {3, 4, 7, 8, 11, 12, 16, 17, 21, 22});
}

uint32_t callbackResult(RecognizerInstance* in, QxResult word) {
  if (word == 0) return 0;
  // Only the low 13 bits are compared, so 0x8000200A counts as 0x000A. Running out of memory is
  // noted in the system, but the status is kAsrCallbackFailed for every nonzero word.
  if ((word & 0x1FFF) == kAsrOutOfMemory) in->system.outOfMemory = 1;
  return fail(in, kAsrCallbackFailed);
}

}  // namespace asr
