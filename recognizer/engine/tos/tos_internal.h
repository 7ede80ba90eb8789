#pragma once
// What the TOS sources share among themselves and no caller needs.
#include "recognizer/engine/tos/tos.h"
#include "recognizer/engine/tos/tos_queue.h"

namespace tos {

inline void setOutOfMemory(TosSystem* system) { system->outOfMemory = 1; }

inline bool inModuleRange(const TosSystem* system, uint8_t id) {
  return id >= system->firstModuleId && id < system->firstModuleId + system->moduleCount;
}
inline bool inQueueRange(const TosSystem* system, uint8_t id) {
  return id >= system->firstQueueId && id < system->firstQueueId + system->queueCount;
}

// The value of parameter `id` under the context's id, when a row has it.
bool findParam(const TosContext* context, uint16_t id, int32_t* value);

// A zero-filled queue record with its reader cursors (all Waiting); null on
// out of memory, with error 2 recorded under the queue's id.
TosQueue* createQueue(TosSystem* system, uint8_t id, uint8_t readers);
// Frees the frames and the record, unhooks every port that names the queue
// and clears its slot.
void destroyQueue(TosQueue* queue);
// Start of a queue in a started graph: parameter 2 must equal its frame size;
// then it is emptied and opened, its readers stopped when parameter 3 is 0,
// and its history taken from parameter 4. False on a frame-size mismatch.
bool startQueue(TosQueue* queue);

// Builds the graph from the system's tables (modules, queues, connections).
bool buildGraph(TosSystem* system);
// Calls every module's init, settles the queues' frame sizes, starts them.
bool startGraph(TosSystem* system);
// Message 255 to every module and queue, then frees the arrays; false when a
// module refused.
bool destroyGraph(TosSystem* system);
// Message 248 to an id without a record: the module or queue is created and
// wired as at build. False on failure.
bool createOnDemand(TosSystem* system, uint8_t id);
// Removes a module through its own message 255 handler, or directly when it
// has no message function. False when the handler refused.
bool destroyModule(TosModule* module);

// Frees every named-data record.
void freeNamedData(TosSystem* system);

// The framework commands to modules (messages 248-252); `data` is the
// look-back count of message 249.
int moduleCommand(TosModule* module, uint8_t message, TosArg data);

}  // namespace tos
