// Frame queues: allocation and reuse of frames, appending, reading through
// reader cursors, history and look-back, and the queue messages.
#include <cstring>

#include "recognizer/engine/tos/tos_internal.h"
#include "runtime/qx_heap.h"

// A frame is a link followed by the queue's frame bytes; readers and writers
// see the data part only.
struct TosFrame {
  TosFrame* next;
};

namespace {

constexpr uint16_t kUnsetFrameBytes = 0xFFFF;

// Frames with fewer data bytes than this come from the system's pool and go
// back on its free list of their size in words; both directions use the same
// test and word count, so a pooled frame is never handed to the heap.
constexpr size_t kPooledFrameDataLimit = 28;
bool isPooled(uint16_t frameBytes) { return frameBytes < kPooledFrameDataLimit; }
uint32_t poolWords(uint16_t frameBytes) { return static_cast<uint32_t>((sizeof(TosFrame) + frameBytes + 3) / 4); }
static_assert((sizeof(TosFrame) + kPooledFrameDataLimit + 3) / 4 <= kFastAllocMaxWords, "pooled frames fit the pool");

uint8_t* dataOf(TosFrame* frame) { return reinterpret_cast<uint8_t*>(frame) + sizeof(TosFrame); }

TosSystem* systemOf(const TosQueue* queue) { return queue->context.system; }

// Gives a frame back to where it came from.
void discardFrame(TosQueue* queue, TosFrame* frame) {
  TosSystem* system = systemOf(queue);
  if (isPooled(queue->frameBytes)) {
    void** head = &system->framePool.freeLists[poolWords(queue->frameBytes)];
    frame->next = static_cast<TosFrame*>(*head);
    *head = frame;
  } else {
    heap_Free(system->heap, frame);
  }
}

// Keeps a freed frame as the queue's spare when it has none.
void freeFrame(TosQueue* queue, TosFrame* frame) {
  if (!queue->spare) {
    queue->spare = frame;
    return;
  }
  discardFrame(queue, frame);
}

TosFrame* allocFrame(TosQueue* queue) {
  TosSystem* system = systemOf(queue);
  TosFrame* frame = queue->spare;
  if (frame) {
    queue->spare = nullptr;
  } else if (isPooled(queue->frameBytes)) {
    uint32_t words = poolWords(queue->frameBytes);
    void** head = &system->framePool.freeLists[words];
    if (*head) {
      frame = static_cast<TosFrame*>(*head);
      *head = frame->next;
    } else {
      frame = static_cast<TosFrame*>(fastallo_Alloc(&system->framePool, words));
    }
  } else {
    frame = static_cast<TosFrame*>(heap_Alloc(system->heap, sizeof(TosFrame) + queue->frameBytes));
  }
  if (!frame) {
    tos::setOutOfMemory(system);
    return nullptr;
  }
  frame->next = nullptr;
  return frame;
}

// Frees every frame and the spare.
void freeAllFrames(TosQueue* queue) {
  while (TosFrame* frame = queue->head) {
    queue->head = frame->next;
    discardFrame(queue, frame);
  }
  queue->tail = nullptr;
  queue->frameCount = 0;
  if (queue->spare) discardFrame(queue, queue->spare);
  queue->spare = nullptr;
  for (uint8_t i = 0; i < queue->readerCount; ++i) queue->cursors[i].frame = nullptr;
}

bool isActive(const TosCursor& cursor) { return cursor.mode == kTosReading || cursor.mode == kTosWaiting; }

bool anyActive(const TosQueue* queue) {
  for (uint8_t i = 0; i < queue->readerCount; ++i)
    if (isActive(queue->cursors[i])) return true;
  return false;
}

bool anyStopped(const TosQueue* queue) {
  for (uint8_t i = 0; i < queue->readerCount; ++i)
    if (queue->cursors[i].mode == kTosStopped) return true;
  return false;
}

bool someCursorAt(const TosQueue* queue, const TosFrame* frame) {
  for (uint8_t i = 0; i < queue->readerCount; ++i)
    if (queue->cursors[i].mode == kTosReading && queue->cursors[i].frame == frame) return true;
  return false;
}

void popHead(TosQueue* queue) {
  TosFrame* frame = queue->head;
  queue->head = frame->next;
  if (!queue->head) queue->tail = nullptr;
  --queue->frameCount;
  freeFrame(queue, frame);
}

void setMode(TosCursor& cursor, uint8_t mode) {
  cursor.mode = mode;
  cursor.frame = nullptr;
}

// Places the cursor n frames before the end; n = 0 leaves it.
bool lookBack(TosQueue* queue, TosCursor& cursor, TosArg n) {
  if (n > queue->frameCount) return false;
  if (n == 0) return true;
  TosFrame* frame = queue->head;
  for (TosArg skip = queue->frameCount - n; skip > 0; --skip) frame = frame->next;
  cursor.mode = kTosReading;
  cursor.frame = frame;
  return true;
}

// Empties and opens the queue: cursors that are not Detached wait.
void clearQueue(TosQueue* queue) {
  freeAllFrames(queue);
  for (uint8_t i = 0; i < queue->readerCount; ++i)
    if (queue->cursors[i].mode != kTosDetached) setMode(queue->cursors[i], kTosWaiting);
  queue->state = kTosQueueOpen;
}

// A fresh start: emptied and open, readers stopped unless they start
// attached, the given history kept.
void restartQueue(TosQueue* queue, int32_t readersAttached, int32_t history) {
  clearQueue(queue);
  if (readersAttached == 0)
    for (uint8_t i = 0; i < queue->readerCount; ++i) setMode(queue->cursors[i], kTosStopped);
  queue->history = static_cast<uint16_t>(history);
}

// Appends n frames, copying them from `source` when given; the data of the
// first new frame, or null.
uint8_t* append(TosQueue* queue, const uint8_t* source, uint32_t n) {
  if (!queue || n == 0) return nullptr;
  if (queue->state == kTosQueueClosed && queue->history == 0) return nullptr;
  TosFrame* first = nullptr;
  TosFrame* last = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    TosFrame* frame = allocFrame(queue);
    if (!frame) {
      while (first) {
        TosFrame* next = first->next;
        freeFrame(queue, first);
        first = next;
      }
      return nullptr;
    }
    if (source) std::memcpy(dataOf(frame), source + static_cast<size_t>(i) * queue->frameBytes, queue->frameBytes);
    if (last)
      last->next = frame;
    else
      first = frame;
    last = frame;
  }
  if (queue->tail)
    queue->tail->next = first;
  else
    queue->head = first;
  queue->tail = last;
  queue->frameCount += n;
  // Waiting readers take the new frames before the history is trimmed, so
  // trimming never drops a frame that an active reader has not seen; while a
  // reader is stopped nothing is trimmed, so that it can start again with a
  // look-back over every frame appended meanwhile.
  for (uint8_t i = 0; i < queue->readerCount; ++i) {
    TosCursor& cursor = queue->cursors[i];
    if (cursor.mode == kTosWaiting) {
      cursor.mode = kTosReading;
      cursor.frame = first;
    }
  }
  if (queue->history != 0 && queue->frameCount > queue->history && !anyStopped(queue)) {
    for (uint32_t extra = queue->frameCount - queue->history; extra > 0 && !someCursorAt(queue, queue->head); --extra)
      popHead(queue);
  }
  ++systemOf(queue)->framesWritten;
  return dataOf(first);
}

// The history a queue's parameter 4 asks for: its low 8 bits.
int32_t historyParam(const TosQueue* queue) { return tos_GetParam(&queue->context, kTosQueueParamHistory, 0) & 0xFF; }

void closeWhenIdle(TosQueue* queue) {
  if (!anyActive(queue)) queue->state = kTosQueueClosed;
}

}  // namespace

namespace tos {

TosQueue* createQueue(TosSystem* system, uint8_t id, uint8_t readers) {
  size_t bytes = sizeof(TosQueue) + sizeof(TosCursor) * readers;
  auto* queue = static_cast<TosQueue*>(heap_Calloc(system->heap, 1, bytes));
  if (!queue) {
    setOutOfMemory(system);
    TosContext context{system, id};
    tos_SetError(&context, kTosErrorOutOfMemory);
    return nullptr;
  }
  queue->context = {system, id};
  queue->readerCount = readers;
  queue->cursors = reinterpret_cast<TosCursor*>(queue + 1);
  // Readers start attached; the build detaches those of modules not created.
  for (uint8_t i = 0; i < readers; ++i) setMode(queue->cursors[i], kTosWaiting);
  return queue;
}

void destroyQueue(TosQueue* queue) {
  TosSystem* system = systemOf(queue);
  freeAllFrames(queue);
  for (uint16_t m = 0; m < system->moduleCount; ++m) {
    TosModule* module = system->modules[m];
    if (!module) continue;
    for (uint8_t p = 0; p < module->inputCount; ++p)
      if (module->inputs[p].queue == queue) module->inputs[p].queue = nullptr;
    for (uint8_t p = 0; p < module->outputCount; ++p)
      if (module->outputs[p].queue == queue) module->outputs[p].queue = nullptr;
  }
  system->queues[queue->context.id - system->firstQueueId] = nullptr;
  heap_Free(system->heap, queue);
}

bool startQueue(TosQueue* queue) {
  int32_t frameBytes = 0;
  if (findParam(&queue->context, kTosQueueParamFrameBytes, &frameBytes) && frameBytes != queue->frameBytes)
    return false;
  restartQueue(queue, tos_GetParam(&queue->context, kTosQueueParamReadersAttached, 1),
               historyParam(queue));
  return true;
}

}  // namespace tos

extern "C" {

void tos_ClearQueues(TosSystem* system) {
  for (uint16_t i = 0; i < system->queueCount; ++i)
    if (system->queues[i]) clearQueue(system->queues[i]);
}

void* tos_QueueGetWriteFrame(TosQueue* queue) { return append(queue, nullptr, 1); }

int tos_QueueWrite(TosQueue* queue, const void* buffer, uint32_t n) {
  if (n == 0) return queue && !(queue->state == kTosQueueClosed && queue->history == 0);
  return append(queue, static_cast<const uint8_t*>(buffer), n) != nullptr;
}

void* tos_QueueRead(TosQueue* queue, uint16_t readerSlot) {
  if (!queue || readerSlot >= queue->readerCount) return nullptr;
  TosCursor& cursor = queue->cursors[readerSlot];
  if (cursor.mode != kTosReading) return nullptr;
  TosFrame* frame = cursor.frame;
  cursor.frame = frame->next;
  if (!cursor.frame) cursor.mode = kTosWaiting;
  return dataOf(frame);
}

int tos_QueueReadFrames(TosQueue* queue, uint16_t readerSlot, void* buffer, uint32_t n) {
  if (!queue || readerSlot >= queue->readerCount) return 0;
  uint32_t available = 0;
  const TosCursor& cursor = queue->cursors[readerSlot];
  if (cursor.mode == kTosReading)
    for (TosFrame* f = cursor.frame; f && available < n; f = f->next) ++available;
  if (available < n) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i)
    std::memcpy(out + static_cast<size_t>(i) * queue->frameBytes, tos_QueueRead(queue, readerSlot), queue->frameBytes);
  return 1;
}

uint32_t tos_QueueCount(const TosQueue* queue) { return queue ? queue->frameCount : 0; }

void tos_QueueRelease(TosQueue* queue) {
  if (!queue || !queue->head) return;
  // A step that posted an event may be running the graph again: the frames
  // handed to the outer step stay until that step is over, and the outermost
  // step releases them.
  if (systemOf(queue)->stepDepth != 0) return;
  if (queue->history != 0 && anyStopped(queue)) return;
  while (queue->head && !someCursorAt(queue, queue->head)) popHead(queue);
}

void tos_QueueReset(TosQueue* queue, uint16_t frameBytes) {
  if (!queue) return;
  freeAllFrames(queue);
  if (frameBytes == 0) {
    int32_t param = 0;
    frameBytes = tos::findParam(&queue->context, kTosQueueParamFrameBytes, &param) ? static_cast<uint16_t>(param)
                                                                                    : kUnsetFrameBytes;
  }
  queue->frameBytes = frameBytes;
  for (uint8_t i = 0; i < queue->readerCount; ++i)
    if (queue->cursors[i].mode == kTosReading) setMode(queue->cursors[i], kTosWaiting);
}

void tos_QueueConfigure(TosQueue* queue, uint16_t frameBytes, uint8_t readersAttached, uint16_t history) {
  if (!queue) return;
  freeAllFrames(queue);
  int32_t param = 0;
  if (frameBytes != 0)
    queue->frameBytes = frameBytes;
  else if (tos::findParam(&queue->context, kTosQueueParamFrameBytes, &param))
    queue->frameBytes = static_cast<uint16_t>(param);
  restartQueue(queue,
               readersAttached == 255 ? tos_GetParam(&queue->context, kTosQueueParamReadersAttached, 1)
                                      : readersAttached,
               history == 0xFFFF ? historyParam(queue) : history);
}

int tos_QueueMessage(TosQueue* queue, uint8_t message, TosArg slotOrCount, TosArg count) {
  if (!queue) return 0;
  const bool slotMessage = message >= kTosQueueMsgStartReader && message <= kTosQueueMsgDetachReader;
  if (slotMessage && slotOrCount >= queue->readerCount) return 0;
  TosCursor* cursor = slotMessage ? &queue->cursors[slotOrCount] : nullptr;
  switch (message) {
    case kTosQueueMsgOpen:
    case kTosQueueMsgOpenAgain:
    case kTosQueueMsgOpenWithHistory:
    case kTosQueueMsgOpenWithLookBack: {
      queue->state = kTosQueueOpen;
      for (uint8_t i = 0; i < queue->readerCount; ++i) setMode(queue->cursors[i], kTosWaiting);
      TosArg back = 0;
      if (message == kTosQueueMsgOpenWithHistory) back = queue->history;
      if (message == kTosQueueMsgOpenWithLookBack && queue->history != 0) back = slotOrCount;
      bool ok = true;
      for (uint8_t i = 0; i < queue->readerCount && back != 0; ++i)
        if (isActive(queue->cursors[i])) ok = lookBack(queue, queue->cursors[i], back) && ok;
      return ok;
    }
    case kTosQueueMsgClose:
      queue->state = kTosQueueClosed;
      for (uint8_t i = 0; i < queue->readerCount; ++i)
        if (isActive(queue->cursors[i])) setMode(queue->cursors[i], kTosStopped);
      return 1;
    case kTosQueueMsgStartReader:
    case kTosQueueMsgStartReaderAtBuild:
    case kTosQueueMsgStartReaderWithLookBack: {
      if (message == kTosQueueMsgStartReaderAtBuild) {
        if (slotOrCount >= queue->readerCount) return 0;
        cursor = &queue->cursors[slotOrCount];
      }
      queue->state = kTosQueueOpen;
      if (isActive(*cursor)) return 1;
      setMode(*cursor, kTosWaiting);
      if (message == kTosQueueMsgStartReaderWithLookBack && queue->history != 0)
        return lookBack(queue, *cursor, count);
      return 1;
    }
    case kTosQueueMsgStopReader:
      setMode(*cursor, kTosStopped);
      closeWhenIdle(queue);
      return 1;
    case kTosQueueMsgDetachReader:
      setMode(*cursor, kTosDetached);
      closeWhenIdle(queue);
      return 1;
    case kTosQueueMsgCloseAndDetachAll:
      queue->state = kTosQueueClosed;
      for (uint8_t i = 0; i < queue->readerCount; ++i) setMode(queue->cursors[i], kTosDetached);
      return 1;
    case 248:
      return 1;
    case 255:
      tos::destroyQueue(queue);
      return 1;
    default:
      return 0;
  }
}

}  // extern "C"
