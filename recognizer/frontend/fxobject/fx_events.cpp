// FxObject's events: posting to the graph, the actions the modules' events
// call, and the queue of FxEvent records for the caller.
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"

namespace fx {

namespace {

// How readily a queued notice gives way when every slot is taken.
enum Rank { kLevelRank = 0, kSignalRank = 1, kConsumerRank = 2, kSpeechRank = 3 };

// Speech flags are tested as a mask, so one of them among others is enough for the top rank. Level
// and signal notices must match exactly, and any other combination ranks as a consumer notice.
Rank rankOf(uint32_t flags) {
  if (flags & (kFxEventSpeechBegin | kFxEventSpeechEnd | kFxEventSpeechOnset | kFxEventBackToSilence)) return kSpeechRank;
  if (flags == kFxEventLevel) return kLevelRank;
  if (flags == kFxEventSignalStatus) return kSignalRank;
  return kConsumerRank;
}

void push(FxObject* s, const FxEvent& event) {
  if (s->pendingEvents == kFxEventSlots) {
    // The oldest of the least important queued notices, unless the new one
    // is less important still. Speech notices are never dropped: one call
    // queues at most four of them (begin or onset, back to silence, end and
    // the consumer's), so a full queue always holds another kind.
    uint32_t victim = kFxEventSlots;
    // Starting from the new event's rank means a queued notice of higher rank is never chosen.
    Rank lowest = rankOf(event.flags);
    for (uint32_t i = 0; i < kFxEventSlots; ++i) {
      const Rank r = rankOf(s->events[i].flags);
      // An equal rank is taken only while there is no victim, and after that only a lower one, so
      // the oldest of the lowest rank goes. For a new signal event and a queue of consumer, level,
      // level, the victim is slot 1.
      if (r < lowest || (victim == kFxEventSlots && r == lowest && r != kSpeechRank)) {
        lowest = r;
        victim = i;
      }
    }
    // Counts the loss whether a queued notice or the new one is given up.
    ++s->droppedEvents;
    if (victim == kFxEventSlots) return;  // the new notice is the least important
    // Closing the gap keeps the rest in order of arrival, which popEvent relies on when it takes
    // slot 0.
    for (uint32_t i = victim; i + 1 < kFxEventSlots; ++i) s->events[i] = s->events[i + 1];
    --s->pendingEvents;
  }
  s->events[s->pendingEvents++] = event;
}

// Both tables hold the DataSink methods.
Consumer sinkOf(void* iface) {
  if (!iface) return {};
  return {&ooc::interfaceTable<DataSinkIface>(iface)->sink, ooc::interfaceObject<DataSinkIface>(iface)};
}
Consumer bufferOf(void* iface) {
  if (!iface) return {};
  return {&ooc::interfaceTable<JumpbackBufIface>(iface)->sink, ooc::interfaceObject<JumpbackBufIface>(iface)};
}

}  // namespace

QxResult post(FxObject* s, uint8_t event, TosArg data, TosArg arg, bool mapRecord) {
  if (tos_PostEvent(&s->eventContext, event, data, arg) == 0) return 0;
  const uint32_t error = tos_GetError(&s->eventContext);
  if (s->graph.outOfMemory || error == kTosErrorOutOfMemory) return qx::result(kErrOutOfMemory);
  // This is the error fe_CheckStateRecord sets. Without mapRecord it falls through to the internal
  // error.
  if (mapRecord && error == kTosErrorBadRecord) return qx::result(kErrStateMismatch);
  return qx::result(kErrInternal);
}

void flush(FxObject* s) {
  // The event goes first, so whatever the modules queue in answer to it is emptied as well.
  post(s, kFeEventFlush);
  tos_ClearQueues(&s->graph);
}

Consumer consumerOf(void* iface, uint32_t id) { return id == kFxIfaceJumpbackBuf ? bufferOf(iface) : sinkOf(iface); }

Consumer consumer(const FxObject* s) { return s->jumpback ? bufferOf(s->jumpback) : sinkOf(s->directSink); }

const JumpbackBufIface* jumpbackTable(const FxObject* s, void** object) {
  if (!s->jumpback) return nullptr;
  *object = ooc::interfaceObject<JumpbackBufIface>(s->jumpback);
  return ooc::interfaceTable<JumpbackBufIface>(s->jumpback);
}

uint32_t positionOf(const FxObject* s, uint32_t frame) {
  // Frame 100 at 160 samples per frame is sample 16000; a timing of 3/2 makes that 24000.
  return ooc_MulDiv(frame * s->samplesPerFrame, s->timingMultiplier, s->timingDivisor);
}

void queueEvent(FxObject* s, uint32_t flags, uint32_t frame) {
  push(s, FxEvent{flags, positionOf(s, frame), ooc::outerOf(s)});
}

// The record goes in as the consumer filled it, with no conversion from frames to samples.
void queueConsumerEvent(FxObject* s, const FxEvent& event) { push(s, event); }

void popEvent(FxObject* s, FxEvent* out) {
  if (!s->pendingEvents) {
    *out = FxEvent{};
    return;
  }
  *out = s->events[0];
  for (uint32_t i = 0; i + 1 < s->pendingEvents; ++i) s->events[i] = s->events[i + 1];
  --s->pendingEvents;
}

uint32_t timeoutFrames(const FxObject* s, uint32_t milliseconds) {
  // The largest value stands for no timeout, and the test also keeps a zero frame length out of
  // the division. Otherwise the result rounds down: 95 ms at 10 ms per frame is 9 frames.
  if (milliseconds == 0 || s->frameMilliseconds == 0) return 0xFFFFFFFF;
  return milliseconds / s->frameMilliseconds;
}

uint32_t trailingSilenceFrames(const FxObject* s) {
  const auto ms = static_cast<uint32_t>(s->endPointer.minTrailingSilence);
  // An unknown frame length gives 0 here, not the no-timeout value of timeoutFrames, because this
  // is the start of a count and not a limit.
  return s->frameMilliseconds ? ms / s->frameMilliseconds : 0;
}

// Turns a module's action into a queued event and a change of the object's state. The meaning of
// data and arg depends on the action: the end actions carry the frame in data, while begin and
// onset carry the current frame in arg and the distance back to the start in data. Returns 1 for
// an unknown id.
int action(uint8_t id, TosSystem* system, uint8_t poster, uint8_t, TosArg data, TosArg arg) {
  FxObject* s = ofSystem(system);
  const auto d = static_cast<uint32_t>(data);
  const auto a = static_cast<uint32_t>(arg);
  switch (id) {
    case kFeActionLevelEvent:
      queueEvent(s, kFxEventLevel, a);
      s->levelValue = static_cast<uint16_t>(d);
      return 0;
    case kFeActionSignalEvent:
      queueEvent(s, kFxEventSignalStatus, a);
      // The same data value means something different for each posting module, so the status
      // depends on both. Other values queue the event but leave the status alone.
      if (poster == kFeSignalMonitor && d <= 1) s->signalStatus = d == 0 ? 1 : 3;
      if (poster == kFeNoise && d <= 1) s->signalStatus = d == 0 ? 2 : 0;
      if (poster == kFeLevel && d == 0) s->signalStatus = 4;
      return 0;
    case kFeActionSpeechEnd:
      queueEvent(s, kFxEventSpeechEnd, d);
      s->state = kFxDraining;
      s->finishCode = kFxFinishedSpeechEnd;
      return 0;
    case kFeActionEndNotice:
      queueEvent(s, kFxEventSpeechEnd, d);
      s->endNotice = {1, d};
      // Once latched, later begin, onset and back-to-silence actions queue no events, though they
      // still set the timeout mode.
      s->endLatched = 1;
      s->timeoutMode = kFxTrailing;
      s->silenceFrames = trailingSilenceFrames(s);
      return 0;
    case kFeActionSpeechBegin:
      if (!s->endLatched) {
        // With arg 120 and data 30 the event is placed at frame 90, while the notice keeps 120.
        queueEvent(s, kFxEventSpeechBegin, a - d);
        s->beginNotice = {1, a};
        s->beginStartFrame = a - d;
      }
      s->timeoutMode = kFxInSpeech;
      return 0;
    case kFeActionOnset:
      if (!s->endLatched) queueEvent(s, kFxEventSpeechOnset, a - d);
      s->timeoutMode = kFxOnsetSeen;
      return 0;
    case kFeActionOnsetRewind:
      if (!s->endLatched) {
        // Only recorded for later use; unlike the plain onset, it queues no event.
        s->onsetRewind = {1, a};
        s->onsetStartFrame = a - d;
      }
      return 0;
    case kFeActionBackToSilence:
      if (s->endLatched) {
        // After the latched end, a return to silence resumes the trailing count instead of waiting
        // for speech again.
        s->timeoutMode = kFxTrailing;
        return 0;
      }
      queueEvent(s, kFxEventBackToSilence, d);
      // The notice holds the last frame before the reported one: an event at frame 50 leaves 49
      // here.
      s->silenceNotice = {1, d - 1};
      s->timeoutMode = kFxWaiting;
      return 0;
    default:
      return 1;
  }
}

}  // namespace fx
