// Module records, the module step, the run loop and the framework commands
// to modules.
#include "recognizer/engine/tos/tos_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace {

// Installed while a module is suspended.
void idleProcess(TosModule*, void**, unsigned) {}

// Works for any nonzero `to`, not just powers of two: with n = 50 and to = 8 it gives 57 / 8 * 8 =
// 56, and a multiple such as 56 stays 56.
constexpr size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

bool hasFrame(const TosQueue* queue, uint16_t slot) { return queue->cursors[slot].mode == kTosReading; }

// Unconnected, stopped and detached inputs don't count, so they never hold back a step.
bool isActiveInput(const TosPort& port) {
  if (!port.queue) return false;
  uint8_t mode = port.queue->cursors[port.in.readerSlot].mode;
  return mode == kTosReading || mode == kTosWaiting;
}

// Sends a queue message to every connected input; true when all accepted.
bool toInputs(TosModule* module, uint8_t message, TosArg count) {
  bool ok = true;
  for (uint8_t p = 0; p < module->inputCount; ++p) {
    TosPort& port = module->inputs[p];
    // The message call stands before `&& ok` so that a refusal by one input doesn't keep the later
    // inputs from getting the message.
    if (port.queue) ok = tos_QueueMessage(port.queue, message, port.in.readerSlot, count) && ok;
  }
  return ok;
}

// Runs the modules of a zero-terminated id list, or all table slots in order when ids is null.
// Each module is looked up just before its step, because an earlier step may have removed it.
// Returns 1 as soon as memory has run out.
int runPass(TosSystem* system, const uint8_t* ids) {
  if (ids) {
    for (; *ids; ++ids) {
      if (TosModule* module = tos_GetModule(system, *ids)) tos_ModuleRun(module);
      if (system->outOfMemory) return 1;
    }
  } else {
    for (uint16_t slot = 0; slot < system->moduleCount; ++slot) {
      if (TosModule* module = system->modules[slot]) tos_ModuleRun(module);
      if (system->outOfMemory) return 1;
    }
  }
  return 0;
}

}  // namespace

namespace tos {

bool destroyModule(TosModule* module) {
  if (!module->message) {
    tos_ModuleDestroy(module);
    return true;
  }
  return module->message(module, kTosMsgDestroy, 0, 0) != 0;
}

int moduleCommand(TosModule* module, uint8_t message, TosArg data) {
  switch (message) {
    case kTosMsgExists:
      return 1;
    case kTosMsgReattachInputs:
      if (!module->active) return 0;
      // A look-back of 0 becomes a plain start, so readers wait for new frames. Readers that are
      // already active keep their position either way.
      return data ? toInputs(module, kTosQueueMsgStartReaderWithLookBack, data)
                  : toInputs(module, kTosQueueMsgStartReader, 0);
    case kTosMsgStopInputs:
      if (!module->active) return 0;
      return toInputs(module, kTosQueueMsgStopReader, 0);
    case kTosMsgResume:
      module->active = 1;
      // The test keeps a resume of a module that was never suspended from installing savedProcess,
      // which is still null from the zero-filled record.
      if (module->process == idleProcess) module->process = module->savedProcess;
      return toInputs(module, kTosQueueMsgStartReader, 0);
    case kTosMsgSuspend:
      // Refusing a second suspend matters: it would save idleProcess over the real process
      // function, and resume could not bring it back.
      if (!module->active) return 0;
      module->savedProcess = module->process;
      module->process = idleProcess;
      module->active = 0;
      return toInputs(module, kTosQueueMsgDetachReader, 0);
    default:
      return 0;
  }
}

}  // namespace tos

extern "C" {

TosModule* tos_ModuleCreate(TosSystem* system, uint8_t id, uint8_t inputCount, uint8_t outputCount,
                            TosProcessFn process, TosInitFn init, TosMessageFn message, size_t recordBytes) {
  // The module's own record, then its input ports, then its output ports, each
  // on the host's alignment for the pointers they hold.
  size_t record = roundUp(recordBytes < sizeof(TosModule) ? sizeof(TosModule) : recordBytes, alignof(TosPort));
  // One allocation holds the record and both port arrays, so a single free releases them all and
  // the ports never outlive their module.
  size_t bytes = record + sizeof(TosPort) * (inputCount + outputCount);
  auto* base = static_cast<uint8_t*>(heap_Calloc(system->heap, 1, bytes));
  if (!base) {
    tos::setOutOfMemory(system);
    TosContext context{system, id};
    tos_SetError(&context, kTosErrorOutOfMemory);
    return nullptr;
  }
  auto* module = reinterpret_cast<TosModule*>(base);
  module->context = {system, id};
  module->inputCount = inputCount;
  module->outputCount = outputCount;
  module->inputs = reinterpret_cast<TosPort*>(base + record);
  module->outputs = module->inputs + inputCount;
  module->init = init;
  module->process = process;
  module->message = message;
  module->active = 1;
  return module;
}

void tos_ModuleDestroy(TosModule* module) {
  if (!module) return;
  TosSystem* system = module->context.system;
  // Detaching must come before the free, as the ports live in the record. A queue left with no
  // active reader closes here.
  toInputs(module, kTosQueueMsgDetachReader, 0);
  // The slot is cleared only if it holds this very record, so destroying a record that isn't in
  // the table leaves another module's slot alone.
  if (tos_GetModule(system, module->context.id) == module)
    system->modules[module->context.id - system->firstModuleId] = nullptr;
  heap_Free(system->heap, module);
}

TosModule* tos_GetModule(TosSystem* system, uint8_t id) {
  if (!system || !system->modules || !tos::inModuleRange(system, id)) return nullptr;
  return system->modules[id - system->firstModuleId];
}

TosQueue* tos_GetQueue(TosSystem* system, uint8_t id) {
  if (!system || !system->queues || !tos::inQueueRange(system, id)) return nullptr;
  return system->queues[id - system->firstQueueId];
}

void tos_ModuleRun(TosModule* module) {
  TosSystem* system = module->context.system;
  const uint8_t id = module->context.id;
  // Each step has its own input list: a module that posts an event which runs
  // the graph again must find its inputs as they were handed to it.
  void* inputs[255];
  // True only when at least one input is active and every active input has a frame. With two
  // active inputs and a frame on just one, nothing is read, so that frame waits for its partner.
  bool given = false;
  for (uint8_t p = 0; p < module->inputCount; ++p) {
    const TosPort& port = module->inputs[p];
    if (!isActiveInput(port)) continue;
    if (!hasFrame(port.queue, port.in.readerSlot)) {
      given = false;
      break;
    }
    given = true;
  }
  for (uint8_t p = 0; p < module->inputCount; ++p) {
    const TosPort& port = module->inputs[p];
    // Reading moves the cursor on but leaves the frame in the queue, so the pointer holds during
    // the step. A stopped or detached input yields null.
    inputs[p] = given && port.queue ? tos_QueueRead(port.queue, port.in.readerSlot) : nullptr;
  }
  ++system->stepDepth;
  // The process function is called even when no input was given; it then sees only null pointers.
  if (module->process) module->process(module, inputs, module->inputCount);
  // The depth must drop before the releases below, since tos_QueueRelease does nothing while it is
  // nonzero.
  --system->stepDepth;
  if (system->outOfMemory) return;
  // The step may have removed the module itself; its ports went with it.
  if (tos_GetModule(system, id) != module) return;
  for (uint8_t p = 0; p < module->inputCount; ++p) tos_QueueRelease(module->inputs[p].queue);
}

// Repeats passes until one appends no frames, so data written late in a pass still reaches modules
// that ran earlier in it. An empty list returns at once.
int tos_Run(TosSystem* system, const uint8_t* ids) {
  if (ids && *ids == 0) return system->outOfMemory;
  do {
    system->framesWritten = 0;
    if (runPass(system, ids)) return 1;
  } while (system->framesWritten != 0);
  return system->outOfMemory;
}

// A single pass: frames written for modules that already had their turn wait for the next call.
int tos_RunOnce(TosSystem* system, const uint8_t* ids) {
  if (ids && *ids == 0) return system->outOfMemory;
  system->framesWritten = 0;
  runPass(system, ids);
  return system->outOfMemory;
}

}  // extern "C"
