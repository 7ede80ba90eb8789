// RecObject's DataSink: the frames of an utterance, its end and result
// events, hold mode's restarts and the source's notifications.
#include <cstring>

#include "recognizer/api/recognizer/rec_parts.h"
#include "runtime/qx_heap.h"

using recobject::self;

namespace {

// The engine's current frame in absolute frames, plus `ahead`; never below 0.
uint32_t currentFrame(const RecObject* s, int32_t ahead) {
  // Preset in case the engine gives no index: the frame before frameOffset is then taken. With
  // frameOffset 100, index 7 and ahead 1 the answer is 108; with 0, -1 and 0 the sum is -1 and
  // becomes 0.
  int32_t index = -1;
  asrspill_GetFrameIndex(s->engine, &index);
  const int64_t f = int64_t(s->frameOffset) + index + ahead;
  return f < 0 ? 0u : uint32_t(f);
}

void fillEvent(RecObject* s, FxEvent* event, uint32_t flags, int32_t ahead) {
  event->flags = flags;
  event->position = recobject::samplePosition(s, currentFrame(s, ahead));
  // The event names the outer object, the one clients hold when this recognizer is part of a
  // larger object.
  event->source = ooc::apiSlots(s).GetOuter(s);
}

// Keeps the frame that came while an end was reported, to be fed after the
// restart; the buffer grows when a frame does not fit it.
QxResult saveFrame(RecObject* s, const void* frame, uint32_t size) {
  // Emptied first, so that a missing frame or a failed growth leaves no older frame to be fed
  // again.
  s->savedFrameSize = 0;
  if (!frame || size == 0) return 0;
  if (size > s->savedFrameCapacity) {
    auto* buffer = static_cast<uint8_t*>(heap_Realloc(OOC_GetHeap(), s->savedFrame, size));
    if (!buffer) return recobject::kNoMemory;
    // The old buffer is replaced only after the growth succeeded, so pointer and capacity stay a
    // matching pair on failure.
    s->savedFrame = buffer;
    s->savedFrameCapacity = size;
  }
  std::memcpy(s->savedFrame, frame, size);
  s->savedFrameSize = size;
  return 0;
}

// The search restarts after the end frame: the frames that follow count on from it.
QxResult restartAfterEnd(RecObject* s) {
  // Copied before the start, which sets endFrame and frameOffset to 0. After an end of speech at
  // frame 80 the new search counts from 81.
  const uint32_t end = s->endFrame;
  const QxResult r = RecObject_Start(s);
  if (r != 0) return r;
  s->frameOffset = end + 1;
  s->restartPending = 0;
  return 0;
}

// Case 1: the engine ended the utterance without a result; its second pass gives one.
QxResult runSecondPass(RecObject* s, uint32_t* finished, FxEvent* event) {
  // Runs on the ProcessData call after the one in which feed reported the end and asked for
  // another call. On failure secondPassPending stays set, so the next call tries the second pass
  // again.
  const QxResult r = recobject::mapStatus(s, asrspill_SecondPass(s->engine));
  if (r != 0) return r;
  s->secondPassPending = 0;
  s->resultAvailable = 1;
  fillEvent(s, event, kAsrFlagResultReady, 0);
  if (s->holdMode) {
    *finished = 0;
    s->restartPending = 1;
  } else {
    *finished = 1;
  }
  return 0;
}

// Case 2: an end told by Notify.
QxResult reportEnd(RecObject* s, const void* frame, uint32_t size, uint32_t* finished, FxEvent* event,
                   uint32_t* moreEvents) {
  // With a result already available the engine is not told of the end a second time.
  if (!s->resultAvailable) {
    const QxResult r = recobject::mapStatus(s, asrspill_EndOfData(s->engine));
    if (r != 0) return r;
  }
  s->endPending = 0;
  s->resultAvailable = 1;
  fillEvent(s, event, kAsrFlagResultReady, 1);
  *finished = s->finishCode;
  // A frame that came with this call belongs after the end. It is kept, and moreEvents asks for
  // another call, in which feed restarts the search and can use it.
  if (s->restartPending) {
    *moreEvents = 1;
    return saveFrame(s, frame, size);
  }
  return 0;
}

// Case 3: a frame (or none) for the engine.
QxResult feed(RecObject* s, const void* frame, uint32_t size, uint32_t* finished, FxEvent* event,
              uint32_t* moreEvents) {
  if (s->restartPending) {
    // Whatever made the restart fail, a missing activation included, is reported as kEngineFailed,
    // and restartPending stays set.
    if (restartAfterEnd(s) != 0) return recobject::kEngineFailed;
    // The kept frame is used only when this call brings none of its own.
    if ((!frame || size == 0) && s->savedFrameSize) {
      frame = s->savedFrame;
      size = s->savedFrameSize;
    }
    // Only the size is reset: frame may point into the buffer, which the engine reads below.
    s->savedFrameSize = 0;
  }
  uint32_t flags = 0;
  const QxResult r = recobject::mapStatus(s, asrspill_ProcessFrames(s->engine, s->rateIndex, frame, size, &flags));
  if (r != 0) return r;
  if (flags) fillEvent(s, event, flags, 0);
  s->resultAvailable = (flags & kAsrFlagResultReady) != 0;
  *finished = 0;
  // The engine ended without a result, so the end goes out now and the result event follows from
  // the second pass on the next call.
  if ((flags & kAsrFlagEndOfUtterance) && !(flags & kAsrFlagResultReady)) {
    *moreEvents = 1;
    s->secondPassPending = 1;
    if (s->holdMode) event->flags |= kRecEventHold;
  } else if (flags & kAsrFlagEndOfUtterance) {
    // In hold mode the end does not finish the recognition: finished stays 0 and the next frame
    // call restarts the search.
    if (s->holdMode) {
      event->flags |= kRecEventHold;
      s->restartPending = 1;
    } else {
      *finished = 1;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

// Leaves restartPending and the kept frame alone, because restartAfterEnd and feed still need them
// after this call.
QxResult RecObject_Start(void* object) {
  RecObject* s = self(object);
  if (s->context) {
    const QxResult r = recobject::resync(object);
    if (r != 0) return r;
  }
  s->resultAvailable = 0;
  s->frameOffset = 0;
  s->endFrame = 0;
  s->endPending = 0;
  s->secondPassPending = 0;
  // Refused before the engine is touched, though the utterance's state has already been reset.
  if (!s->activationSet) return recobject::kNoActivation;
  const QxResult r = recobject::mapStatus(s, asrspill_Start(s->engine));
  if (r != 0) return r;
  // Opens the short span in which SetFrameOffset is accepted; ProcessData and Stop close it.
  s->justStarted = 1;
  return 0;
}

QxResult RecObject_ProcessData(void* object, const void* frame, uint32_t size, uint32_t* finished, FxEvent* event,
                               uint32_t* moreEvents) {
  RecObject* s = self(object);
  FxEvent ignored{};
  uint32_t unusedFinished = 0, unusedMore = 0;
  // Absent outputs are pointed at locals, so the three cases can write through them without null
  // checks.
  if (!event) event = &ignored;
  if (!finished) finished = &unusedFinished;
  if (!moreEvents) moreEvents = &unusedMore;
  *event = FxEvent{};
  s->justStarted = 0;
  *moreEvents = 0;
  // An owed second pass goes before an end told by Notify, and both go before new frames.
  if (s->secondPassPending) return runSecondPass(s, finished, event);
  if (s->endPending) return reportEnd(s, frame, size, finished, event, moreEvents);
  return feed(s, frame, size, finished, event, moreEvents);
}

QxResult RecObject_Stop(void* object) {
  RecObject* s = self(object);
  QxResult r = 0;
  // The engine is stopped only while no result is available. The flags below are cleared even if
  // it fails, so no restart outlives the stop.
  if (!s->resultAvailable) r = recobject::mapStatus(s, asrspill_Stop(s->engine));
  s->justStarted = 0;
  s->restartPending = 0;
  return r;
}

QxResult RecObject_SetFrameOffset(void* object, uint32_t frame) {
  RecObject* s = self(object);
  // Moving the origin once frames are being processed would shift the positions of later events
  // against earlier ones.
  if (!s->justStarted) return recobject::kWrongState;
  s->frameOffset = frame;
  return 0;
}

QxResult RecObject_SetTiming(void* object, uint16_t multiplier, uint16_t divisor, uint32_t samplesPerFrame) {
  RecObject* s = self(object);
  s->timeMultiplier = multiplier;
  s->timeDivisor = divisor;
  s->samplesPerFrame = samplesPerFrame;
  return asrspill_SetTimeScale(s->engine, multiplier, divisor) == kAsrOk ? 0 : recobject::kEngineFailed;
}

QxResult RecObject_AttachSource(void* object, void* source) {
  RecObject* s = self(object);
  if (s->sourceAttached) return recobject::kWrongState;
  s->sourceAttached = 1;
  s->source = source;
  return 0;
}

QxResult RecObject_DetachSource(void* object, void* source) {
  RecObject* s = self(object);
  if (!s->sourceAttached) return recobject::kWrongState;
  // Only the source that attached may detach; the pointer is compared and not used otherwise.
  if (s->source != source) return recobject::kRefused;
  s->sourceAttached = 0;
  s->source = nullptr;
  return 0;
}

// The three end codes only set flags, and the next ProcessData reports the end. kRecNotifyRestart
// acts on the engine at once.
QxResult RecObject_Notify(void* object, uint32_t code) {
  RecObject* s = self(object);
  switch (code) {
    case kRecNotifyNothing: return 0;
    case kRecNotifyEndOfData:
      s->endPending = 1;
      // reportEnd hands this out as the finished value: 1 for end of data, 0 when recognition goes
      // on, 2 for an end after speech.
      s->finishCode = 1;
      return 0;
    case kRecNotifyEndOfSpeech: {
      int32_t index = 0;
      if (asrspill_GetFrameIndex(s->engine, &index) != kAsrOk) return recobject::kEngineFailed;
      s->endPending = 1;
      // Fixed now as an absolute frame: with frameOffset 50 and index 30 it is 80, whatever the
      // engine does before the end is reported.
      s->endFrame = uint32_t(int64_t(s->frameOffset) + index);
      s->restartPending = 1;
      s->finishCode = 0;
      return 0;
    }
    case kRecNotifyRestart: {
      int32_t index = -1;
      // Asked before the engine is stopped and started again, as the index belongs to the old
      // search.
      asrspill_GetFrameIndex(s->engine, &index);
      if (!s->resultAvailable) {
        const QxResult r = recobject::mapStatus(s, asrspill_Stop(s->engine));
        if (r != 0) return r;
      }
      s->resultAvailable = 0;
      // Keeps the frame count running: 50 with index 30 gives 81, and index -1, no frame yet,
      // leaves 50.
      s->frameOffset = uint32_t(int64_t(s->frameOffset) + index + 1);
      const QxResult r = recobject::mapStatus(s, asrspill_Start(s->engine));
      if (r != 0) return r;
      s->justStarted = 1;
      return 0;
    }
    case kRecNotifyEndAfterSpeech:
      // An earlier end was reported but its restart is still owed. It is done now, so that this
      // end closes the new search instead of the one already reported.
      if (s->restartPending && !s->endPending) {
        const QxResult r = restartAfterEnd(s);
        if (r != 0) return r;
        s->resultAvailable = 0;
      }
      s->endPending = 1;
      s->finishCode = 2;
      return 0;
    default: return recobject::kEngineFailed;
  }
}

// The samples per frame come from the engine, not from the value given to SetTiming; the frame
// size depends on the rate index.
QxResult RecObject_GetFrameFormat(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame) {
  RecObject* s = self(object);
  uint32_t scratch = 0;
  if (asrspill_GetFrameInfo(s->engine, s->rateIndex, bytesPerFrame, &scratch) != kAsrOk ||
      asrspill_GetFrameSamples(s->engine, samplesPerFrame) != kAsrOk) {
    return recobject::kEngineFailed;
  }
  return 0;
}

}  // extern "C"
