// FxObject's DataSink side: start and stop, one call of ProcessData with its
// timeouts, the hand-over of feature records to the consumer and the
// deferred notifications that follow them.
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"

namespace fx {

namespace {

bool due(FxNotice* n, uint32_t framesOut) {
  if (!n->pending || n->frame != framesOut) return false;
  n->pending = 0;
  return true;
}

// The notifications whose frame has come, in their order; a consumer
// failure stops the check.
QxResult deliverDue(FxObject* s) {
  const Consumer c = consumer(s);
  void* buffer = nullptr;
  const JumpbackBufIface* jb = jumpbackTable(s, &buffer);
  QxResult r = 0;
  if (due(&s->endNotice, s->framesOut) && c && (r = c.m->Notify(c.object, kFxNotifyEndFound)) != 0) return r;
  if (due(&s->silenceNotice, s->framesOut)) {
    if (!jb) {
      if (c && (r = c.m->Notify(c.object, kFxNotifyBackToSilence)) != 0) return r;
    } else {
      if (s->jumpedBack) {
        s->jumpedBack = 0;
        if ((r = jb->sink.Notify(buffer, kFxNotifyBackToSilence)) != 0) return r;
      }
      if (s->onsetRewind.pending && s->onsetStartFrame < s->framesOut) s->onsetRewind.pending = 0;
    }
  }
  if (due(&s->onsetRewind, s->framesOut) && jb) {
    s->jumpedBack = 1;
    if ((r = jb->JumpBack(buffer, s->onsetStartFrame + s->frameOffset)) != 0) return r;
  }
  if (due(&s->beginNotice, s->framesOut) && c) {
    if ((r = c.m->Notify(c.object, kFxNotifySpeechBegin)) != 0) return r;
    if (jb && !s->jumpedBack) r = jb->JumpBack(buffer, s->beginStartFrame + s->frameOffset);
  }
  return r;
}

// The consumer reported its end: the graph stops and the code is kept.
void consumerFinished(FxObject* s, uint32_t code) {
  flush(s);
  s->finishCode = code;
  s->state = kFxFinished;
  s->consumerFinished = 1;
}

// An event the consumer returned: bit 31 says it found the end of speech.
void takeConsumerEvent(FxObject* s, FxEvent event) {
  if (event.flags & kFxEventFoundEnd) {
    if (s->endNotice.pending) {
      s->endNotice.pending = 0;
    } else if (s->endPointer.trailingSilenceMode == 2) {
      post(s, kFeEventConsumerTookEnd);
      s->endLatched = 1;
      s->timeoutMode = kFxTrailing;
      s->silenceFrames = trailingSilenceFrames(s);
    }
    event.flags &= ~kFxEventFoundEnd;
  }
  if (event.flags) queueConsumerEvent(s, event);
}

bool featureWaiting(const FxObject* s) {
  const TosQueue* q = s->ownerInput.queue;
  return q && q->cursors[s->ownerInput.in.readerSlot].mode == kTosReading;
}

// One feature record to the consumer; *finished is its finished code.
QxResult handOver(FxObject* s, uint32_t* finished) {
  TosQueue* q = s->ownerInput.queue;
  const void* frame = tos_QueueRead(q, s->ownerInput.in.readerSlot);
  const uint32_t bytes = q->frameBytes <= s->outputBufferBytes ? q->frameBytes : s->outputBufferBytes;
  if (frame) std::memcpy(s->outputBuffer, frame, bytes);
  tos_QueueRelease(q);
  ++s->framesOut;
  *finished = 0;
  const Consumer c = consumer(s);
  if (c) {
    FxEvent event{};
    const QxResult r = c.m->ProcessData(c.object, s->outputBuffer, bytes, finished, &event, &s->consumerHasMore);
    if (r != 0) return r;
    takeConsumerEvent(s, event);
  }
  if (*finished == 0 && !s->consumerHasMore) return deliverDue(s);
  return 0;
}

// Counts an input frame; true when a timeout fires.
bool timedOut(FxObject* s) {
  const uint32_t silence = s->silenceFrames, speech = s->speechFrames;
  switch (s->timeoutMode) {
    case kFxWaiting:
      s->speechFrames = 0;
      ++s->silenceFrames;
      return s->silenceTimeoutFrames < silence;
    case kFxOnsetSeen:
      ++s->silenceFrames;
      ++s->speechFrames;
      return s->speechTimeoutFrames < speech;
    case kFxInSpeech:
      s->silenceFrames = 0;
      ++s->speechFrames;
      return s->speechTimeoutFrames < speech;
    default:
      ++s->silenceFrames;
      ++s->speechFrames;
      return s->trailingTimeoutFrames < silence || s->speechTimeoutFrames < speech;
  }
}

// Steps 4-7 of a call; answers through *finished and the queued events.
QxResult run(FxObject* s, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event, bool* ended) {
  if (s->state == kFxFinished || s->consumerHasMore) {
    const Consumer c = consumer(s);
    if (c && !s->consumerFinished) {
      uint32_t code = 0;
      FxEvent ev{};
      const QxResult r = c.m->ProcessData(c.object, nullptr, 0, &code, &ev, &s->consumerHasMore);
      if (r != 0) return r;
      takeConsumerEvent(s, ev);
      if (code) {
        consumerFinished(s, code);
        return 0;
      }
      if (!s->consumerHasMore) return deliverDue(s);
    } else {
      s->consumerHasMore = 0;
    }
    return 0;
  }
  const bool taken = s->state == kFxRunning && frame;
  if (taken) {
    if (bytes != s->inputFrameBytes) return qx::result(kErrFrameSize);
    if (!tos_QueueWrite(s->ownerOutput.queue, frame, 1))
      return qx::result(s->graph.outOfMemory ? kErrOutOfMemory : kErrInternal);
    if (tos_RunOnce(&s->graph, nullptr)) return qx::result(kErrOutOfMemory);
  } else if (s->state == kFxDraining && !featureWaiting(s)) {
    s->state = kFxFinished;
    const Consumer c = consumer(s);
    if (c && (s->finishCode == kFxFinishedSpeechEnd || s->finishCode == kFxFinishedDataEnd)) {
      const uint32_t code = s->finishCode == kFxFinishedSpeechEnd ? kFxNotifySpeechEnd : kFxNotifyEndOfData;
      const QxResult r = c.m->Notify(c.object, code);
      if (r != 0) return r;
      s->finishCode = 0;
    }
  }
  if (taken && timedOut(s)) {
    popEvent(s, event);
    const Consumer c = consumer(s);
    if (c) c.m->Stop(c.object);
    flush(s);
    s->consumerHasMore = 0;
    *finished = kFxFinishedTimeout;
    *ended = true;
    return 0;
  }
  if (featureWaiting(s)) {
    uint32_t code = 0;
    const QxResult r = handOver(s, &code);
    if (r != 0) return r;
    if (code) consumerFinished(s, code);
  }
  popEvent(s, event);
  return 0;
}

}  // namespace

QxResult Start(void* object) {
  FxObject* s = self(object);
  void* buffer = nullptr;
  if (const JumpbackBufIface* jb = jumpbackTable(s, &buffer)) {
    uint32_t frames = 0;
    QxResult r = post(s, kFeEventJumpbackCapacity, reinterpret_cast<TosArg>(&frames));
    if (r == 0) r = jb->SetCapacity(buffer, frames);
    if (r != 0) return r;
  }
  s->frameOffset = s->framesOut = 0;
  s->silenceFrames = s->speechFrames = 0;
  s->endNotice = s->silenceNotice = s->onsetRewind = s->beginNotice = FxNotice{};
  s->jumpedBack = 0;
  s->consumerHasMore = s->consumerFinished = 0;
  s->pendingEvents = 0;
  s->beginStartFrame = 0;
  s->timeoutMode = kFxWaiting;
  s->endLatched = 0;
  s->signalStatus = 0xFFFFFFFF;
  s->levelValue = 0;
  const Consumer c = consumer(s);
  QxResult r = c ? c.m->Start(c.object) : 0;
  if (r != 0) return r;
  if (s->endPointer.bosEnable == 0) {
    if (c && (r = c.m->Notify(c.object, kFxNotifySpeechBegin)) != 0) return r;
    s->timeoutMode = kFxInSpeech;
  }
  r = post(s, kFeEventStart);
  if (r == 0 && s->endPointer.bosEnable == 0) r = post(s, kFeEventStartInSpeech);
  if (r != 0) return r;
  s->state = kFxStarted;
  return 0;
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* more) {
  FxObject* s = self(object);
  if (s->state == kFxStarted) s->state = kFxRunning;
  if (frame) {
    s->levelValue = 0;
    s->signalStatus = 0xFFFFFFFF;
  }
  uint32_t done = 0;
  FxEvent ev{};
  bool ended = false;
  if (s->pendingEvents) {
    popEvent(s, &ev);
  } else {
    const QxResult r = run(s, frame, bytes, &done, &ev, &ended);
    if (r != 0) return r;
  }
  if (!ended && !s->pendingEvents && s->state == kFxFinished) done = s->finishCode;
  if (done) s->state = kFxStopped;
  if (finished) *finished = done;
  if (event) *event = ev;
  if (more) {
    *more = s->consumerHasMore || s->pendingEvents || s->state == kFxDraining || s->state == kFxFinished ? 1 : 0;
  }
  return 0;
}

QxResult Stop(void* object) {
  FxObject* s = self(object);
  flush(s);
  QxResult r = 0;
  const Consumer c = consumer(s);
  if (c && !s->consumerFinished) r = c.m->Stop(c.object);
  s->state = kFxStopped;
  return r;
}

QxResult SetFrameOffset(void* object, uint32_t frame) {
  FxObject* s = self(object);
  if (s->state != kFxStarted) return qx::result(kErrNotInThisState);
  s->frameOffset = frame;
  const Consumer c = consumer(s);
  return c ? c.m->SetFrameOffset(c.object, frame) : 0;
}

QxResult SetTiming(void* object, uint16_t multiplier, uint16_t divisor, uint32_t third) {
  FxObject* s = self(object);
  s->timingMultiplier = multiplier;
  s->timingDivisor = divisor;
#if QX_EDITION_CE5
  // This edition's consumers take no timing.
  (void)third;
  return 0;
#else
  const Consumer c = consumer(s);
  return c ? c.m->SetTiming(c.object, multiplier, divisor, third) : 0;
#endif
}

QxResult Notify(void* object, uint32_t code) {
  FxObject* s = self(object);
  if (s->state == kFxDraining) return 0;
  if (code != kFxNotifyEndOfData) return qx::result(kErrInternal);
  if (s->state != kFxStarted && s->state != kFxRunning) return qx::result(kErrNotRunning);
  QxResult r = post(s, kFeEventFlush);
  if (r != 0) return r;
  if (tos_Run(&s->graph, nullptr)) return qx::result(kErrOutOfMemory);
  s->state = kFxDraining;
  s->finishCode = kFxFinishedDataEnd;
  return 0;
}

}  // namespace fx
