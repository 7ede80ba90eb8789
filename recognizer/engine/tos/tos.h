#pragma once
// TOS: the small dataflow framework under the low-level recognizer and the
// front end. An owner embeds a TosSystem, describes its graph of processing
// modules and frame queues in three byte tables and hands over a module
// factory and callbacks; the framework builds the graph, moves fixed-size
// frames from writers to readers, runs the modules until no frame moves,
// records the first error and drives the owner's table-driven state machine
// (tos_state_table.h). Everything runs on the caller's thread; all memory
// comes from the owner's heap.
//
// The plain functions answer small status numbers (0 success) unless said
// otherwise; every failed allocation also sets the system's out-of-memory
// flag.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

// Event and message arguments carry integers and pointers alike.
typedef uintptr_t TosArg;

typedef struct TosSystem TosSystem;
typedef struct TosModule TosModule;
typedef struct TosQueue TosQueue;
typedef struct TosFrame TosFrame;
typedef struct TosNamedData TosNamedData;
typedef struct TosStateTables TosStateTables;

// The leading fields of a module, a queue and the owner's own context, so any
// of them can be passed where parameters are read, errors recorded or events
// posted. The owner's id is 0.
typedef struct TosContext {
  TosSystem* system;
  uint8_t id;
} TosContext;

// A connection of a module (or the owner) to a queue.
typedef struct TosPort {
  TosQueue* queue;
  union {
    struct {
      uint16_t readerSlot;
      uint16_t frameBytes;  // what the reader expects
    } in;
    struct {
      uint16_t frameBytes;  // what the writer produces
      uint16_t unused;
    } out;
  };
} TosPort;

// One parameter: rows sorted by module id ascending, the table ended by a row
// whose module id is 0xFF. Queues read rows under their own id.
typedef struct TosParamRow {
  uint8_t module;
  uint8_t zero;
  uint16_t id;
  int32_t value;
} TosParamRow;
static_assert(sizeof(TosParamRow) == 8, "parameter rows are 8 bytes");

// The same for the secondary table, whose values are pointers to read-only
// tables.
typedef struct TosPtrParamRow {
  uint8_t module;
  uint8_t zero;
  uint16_t id;
  const void* value;
} TosPtrParamRow;

enum {
  kTosEndOfTable = 0xFF,
  kTosOwnerId = 0,
  // Parameters a queue reads under its own id.
  kTosQueueParamFrameBytes = 2,
  kTosQueueParamReadersAttached = 3,
  kTosQueueParamHistory = 4,
  // Errors recorded by the framework itself.
  kTosErrorOutOfMemory = 2,
  kTosErrorNoTransition = 5,
};

// Module functions. Process gets one frame per input port, or nulls when not
// every active input has a frame; init answers 0 to accept; message answers
// nonzero for success.
typedef void (*TosProcessFn)(TosModule* module, void** inputs, unsigned inputCount);
typedef int (*TosInitFn)(TosModule* module);
typedef int (*TosMessageFn)(TosModule* module, uint8_t message, TosArg data, TosArg arg);

// The owner's callbacks, in slot order. A null port check, reader or writer
// callback accepts; without a factory no module can be made.
typedef struct TosCallbacks {
  // Makes the module of `id` (with tos_ModuleCreate) for module-array slot
  // `slot`; null fails.
  TosModule* (*moduleFactory)(TosSystem* system, uint8_t id, uint16_t slot);
  // After the current state changed; nonzero stops the transition. May be null.
  uint8_t (*stateChanged)(TosSystem* system, uint16_t newState);
  // The numbers of connection rows read and queue rows written by the owner;
  // 0 accepts.
  int (*ownerPortCheck)(TosSystem* system, unsigned ownerInputs, unsigned ownerOutputs);
  // The owner reads `queue` through `readerSlot`; 0 accepts.
  int (*ownerAsReader)(TosSystem* system, TosQueue* queue, uint16_t readerSlot);
  // The owner writes `queue`; 0 accepts.
  int (*ownerAsWriter)(TosSystem* system, TosQueue* queue);
  // The recorded error word after each tos_SetError. May be null.
  void (*error)(TosSystem* system, uint32_t errorWord);
  // The first warning word after each tos_SetWarning. May be null.
  void (*warning)(TosSystem* system, uint32_t warningWord, const TosContext* reporter);
} TosCallbacks;

typedef const TosStateTables* (*TosStateTableGetter)(HeapHandle heap);
typedef void (*TosFreeTables)(HeapHandle heap, const TosStateTables* root);
// An owner action of a transition; 0 for success.
typedef int (*TosActionFn)(uint8_t action, TosSystem* system, uint8_t poster, uint8_t event, TosArg data,
                           TosArg arg);

struct TosModule {
  TosContext context;
  uint8_t inputCount;
  uint8_t outputCount;
  TosPort* inputs;
  TosPort* outputs;
  TosInitFn init;
  TosProcessFn process;
  TosMessageFn message;
  uint8_t active;             // 1 from creation; 0 while suspended
  TosProcessFn savedProcess;  // while suspended
  // the module's private state follows in its own record
};

enum TosQueueState : uint8_t { kTosQueueOpen = 1, kTosQueueClosed = 2 };

// Where a reader stands on a queue. Reading and Waiting readers are active.
enum TosCursorMode : uint8_t {
  kTosDetached = 0,  // not reading and holding nothing
  kTosReading,       // `frame` is the next unread frame
  kTosWaiting,       // caught up: the next appended frame is its next one
  kTosStopped,       // not reading now; holds the queue's history
};

typedef struct TosCursor {
  TosFrame* frame;
  uint8_t mode;
} TosCursor;

struct TosQueue {
  TosContext context;
  uint16_t frameBytes;
  uint16_t history;  // frames kept behind the slowest reader
  uint8_t state;     // TosQueueState
  uint8_t readerCount;
  uint32_t frameCount;  // frames on the list
  TosFrame* spare;
  TosFrame* head;
  TosFrame* tail;
  TosCursor* cursors;  // one per reader slot, in the same allocation
};

struct TosSystem {
  uint16_t moduleCount;
  uint16_t firstModuleId;
  TosModule** modules;  // slot = id - firstModuleId; null = not created
  uint16_t queueCount;
  uint16_t firstQueueId;
  TosQueue** queues;  // slot = id - firstQueueId; null = not created
  TosCallbacks callbacks;
  const TosParamRow* params;
  uint8_t paramCacheId;  // module id of the cached row, 0xFF without a table
  const TosParamRow* paramCacheRow;
  const TosPtrParamRow* ptrParams;
  uint8_t ptrParamCacheId;
  const TosPtrParamRow* ptrParamCacheRow;
  const TosStateTables* stateTables;
  uint16_t tableSet;
  uint16_t state;
  uint32_t lastError;  // code | (id << 16)
  uint8_t errorConsumed;
  uint32_t firstWarning;  // never cleared
  uint32_t framesWritten;  // appends since the run loop last looked
  uint32_t stepDepth;      // module steps in progress (nested through events)
  const uint8_t* moduleTable;
  const uint8_t* queueTable;
  const uint8_t* connectionTable;
  HeapHandle heap;
  FastAllocPool framePool;  // its free lists double as the reuse lists of small frames
  uint8_t outOfMemory;
  TosFreeTables freeTables;
  TosActionFn action;
  TosNamedData* namedData;
};

// Builds and starts the graph. Graph tables, rows {id, create} for modules
// (the owner first), {queue, create, writer} for queues and {queue, reader}
// for connections, each ended by a row starting 0xFF; all three null for a
// system without modules. 0 success, 1 failure (nothing is left allocated).
int tos_SystemInit(TosSystem* system, HeapHandle heap, const TosCallbacks* callbacks, const TosParamRow* params,
                   const TosPtrParamRow* ptrParams, const uint8_t* moduleTable, const uint8_t* queueTable,
                   const uint8_t* connectionTable, TosStateTableGetter getStateTables, TosFreeTables freeTables,
                   TosActionFn action, uint16_t tableSet, uint16_t initialState);
// 0, or 1 when a module refused to be destroyed.
int tos_SystemTerm(TosSystem* system);

// Called by module factories: one zero-filled record of recordBytes (at least
// a TosModule) followed by the ports. Null on out of memory (error 2 recorded).
TosModule* tos_ModuleCreate(TosSystem* system, uint8_t id, uint8_t inputCount, uint8_t outputCount,
                            TosProcessFn process, TosInitFn init, TosMessageFn message, size_t recordBytes);
// Detaches the module from its inputs, clears its slot and frees the record.
// Called by the module's own handler of message 255.
void tos_ModuleDestroy(TosModule* module);
TosModule* tos_GetModule(TosSystem* system, uint8_t id);
TosQueue* tos_GetQueue(TosSystem* system, uint8_t id);

// Runs the listed modules (ids ended by 0; null = every module in slot order)
// until no frame moves. Answers the out-of-memory flag.
int tos_Run(TosSystem* system, const uint8_t* ids);
// One pass over the listed modules.
int tos_RunOnce(TosSystem* system, const uint8_t* ids);
// One step of one module.
void tos_ModuleRun(TosModule* module);

// Parameter lookup: the row {context id, parameter id} of the primary table
// (integers) or of the secondary table (pointers), else the default.
int32_t tos_GetParam(const TosContext* context, uint16_t id, int32_t defaultValue);
const void* tos_GetParamPtr(const TosContext* context, uint16_t id, const void* defaultValue);

// Records code | (context id << 16) unless an unconsumed error is recorded;
// answers code & 0xFF so a caller can report and return in one step.
uint32_t tos_SetError(const TosContext* context, uint32_t code);
// The low 16 bits of the recorded error word; marks it consumed.
uint32_t tos_GetError(const TosContext* context);
// Records only the first warning ever; answers code & 0xFF.
uint32_t tos_SetWarning(const TosContext* context, uint32_t code);

// A named copy of some bytes kept with the system; null data drops the copy.
// 0, or 1 on out of memory.
int tos_SetNamedData(TosSystem* system, const char* name, const void* data, uint32_t size);
// 0, or 1 when no record has that name.
int tos_GetNamedData(TosSystem* system, const char* name, const void** data, uint32_t* size);

}  // extern "C"
