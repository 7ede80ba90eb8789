#pragma once
// Frame queues of a TosSystem: frames are appended by writers and read by
// every reader slot in turn through its cursor; a queue may keep a history of
// frames behind its slowest reader for look-back.
#include "recognizer/engine/tos/tos.h"

extern "C" {

// Messages a queue answers (tos_QueueMessage); `data` is the reader slot or
// the look-back count, `arg` the count of message 7.
enum {
  kTosQueueMsgOpen = 1,
  kTosQueueMsgOpenWithHistory = 2,
  kTosQueueMsgOpenWithLookBack = 3,
  kTosQueueMsgClose = 4,
  kTosQueueMsgStartReader = 5,
  kTosQueueMsgStopReader = 6,
  kTosQueueMsgStartReaderWithLookBack = 7,
  kTosQueueMsgDetachReader = 8,
  kTosQueueMsgCloseAndDetachAll = 9,
  kTosQueueMsgStartReaderAtBuild = 10,
  kTosQueueMsgOpenAgain = 11,
};

// Empties every queue of the system and opens it; readers that are not
// detached wait for the next frame.
void tos_ClearQueues(TosSystem* system);
// The data area of a newly appended frame, or null (no queue, closed without
// history, out of memory).
void* tos_QueueGetWriteFrame(TosQueue* queue);
// Appends n frames copied from the buffer: 1, or 0 when closed without history
// or out of memory.
int tos_QueueWrite(TosQueue* queue, const void* buffer, uint32_t n);
// The next frame of the reader, advancing its cursor; null when the reader is
// not Reading.
void* tos_QueueRead(TosQueue* queue, uint16_t readerSlot);
// Copies the reader's next n frames into the buffer and advances it: 1, or 0
// when fewer than n are there.
int tos_QueueReadFrames(TosQueue* queue, uint16_t readerSlot, void* buffer, uint32_t n);
// Frames held by the queue.
uint32_t tos_QueueCount(const TosQueue* queue);
// Frees the frames no reader needs any more; nothing while a module step is
// in progress (an event posted by the step may run the graph again).
void tos_QueueRelease(TosQueue* queue);
// Frees every frame and sets the frame size (0 = the queue's parameter 2, or
// 0xFFFF without one); Reading cursors wait again.
void tos_QueueReset(TosQueue* queue, uint16_t frameBytes);
// Sets frame bytes (0 = parameter 2), readers-start-attached (255 =
// parameter 3) and history length (0xFFFF = parameter 4); the queue is
// emptied and opened.
void tos_QueueConfigure(TosQueue* queue, uint16_t frameBytes, uint8_t readersAttached, uint16_t history);
// Nonzero for success; 0 for an unknown message or a failure.
int tos_QueueMessage(TosQueue* queue, uint8_t message, TosArg slotOrCount, TosArg count);

}  // extern "C"
