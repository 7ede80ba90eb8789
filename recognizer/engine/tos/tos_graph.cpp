// The module graph of a system, built from its three byte tables: module rows
// {id, create}, queue rows {queue, create, writer} and connection rows
// {queue, reader}. A module's output ports are numbered in the order of its
// queue rows and its input ports in the order of its connection rows; a
// queue hands out reader slots from the highest down, in connection-row
// order. Modules and queues listed without the create flag are made on
// demand with the same wiring.
#include "recognizer/engine/tos/tos_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace {

constexpr size_t kModuleRow = 2, kQueueRow = 3, kConnectionRow = 2;

size_t rowCount(const uint8_t* table, size_t rowBytes) {
  size_t n = 0;
  if (table)
    while (table[n * rowBytes] != kTosEndOfTable) ++n;
  return n;
}

// A view of the system's tables.
struct Tables {
  explicit Tables(const TosSystem* s)
      : modules(s->moduleTable),
        queues(s->queueTable),
        connections(s->connectionTable),
        moduleRows(rowCount(modules, kModuleRow)),
        queueRows(rowCount(queues, kQueueRow)),
        connectionRows(rowCount(connections, kConnectionRow)) {}
  const uint8_t* modules;
  const uint8_t* queues;
  const uint8_t* connections;
  size_t moduleRows, queueRows, connectionRows;

  uint8_t moduleId(size_t r) const { return modules[r * kModuleRow]; }
  bool moduleCreated(size_t r) const { return modules[r * kModuleRow + 1] != 0; }
  uint8_t queueId(size_t r) const { return queues[r * kQueueRow]; }
  bool queueCreated(size_t r) const { return queues[r * kQueueRow + 1] != 0; }
  uint8_t writer(size_t r) const { return queues[r * kQueueRow + 2]; }
  uint8_t connectionQueue(size_t r) const { return connections[r * kConnectionRow]; }
  uint8_t reader(size_t r) const { return connections[r * kConnectionRow + 1]; }

  size_t outputsOf(uint8_t module, size_t beforeRow = SIZE_MAX) const {
    size_t n = 0;
    for (size_t r = 0; r < queueRows && r < beforeRow; ++r) n += writer(r) == module;
    return n;
  }
  size_t inputsOf(uint8_t module, size_t beforeRow = SIZE_MAX) const {
    size_t n = 0;
    for (size_t r = 0; r < connectionRows && r < beforeRow; ++r) n += reader(r) == module;
    return n;
  }
  size_t readersOf(uint8_t queue, size_t beforeRow = SIZE_MAX) const {
    size_t n = 0;
    for (size_t r = 0; r < connectionRows && r < beforeRow; ++r) n += connectionQueue(r) == queue;
    return n;
  }
  // Slot of connection row r on its queue: counting down from the highest.
  uint16_t readerSlot(size_t r) const {
    uint8_t q = connectionQueue(r);
    return static_cast<uint16_t>(readersOf(q) - 1 - readersOf(q, r));
  }
};

bool isModuleId(const TosSystem* system, uint8_t id) { return id == kTosOwnerId || tos::inModuleRange(system, id); }

// The tables must describe ids the arrays can hold: modules 1, 2, 3 ...,
// consecutive queue ids above them, known writers and readers, and port and
// reader counts that fit a byte.
bool tablesAreSound(const TosSystem* system, const Tables& t) {
  if (t.moduleRows == 0 || t.moduleId(0) != kTosOwnerId) return false;
  for (size_t r = 1; r < t.queueRows; ++r)
    if (t.queueId(r) != t.queueId(r - 1) && t.queueId(r) != t.queueId(r - 1) + 1) return false;
  if (t.queueRows && t.queueId(0) <= t.moduleRows - 1) return false;
  for (size_t r = 0; r < t.queueRows; ++r)
    if (!isModuleId(system, t.writer(r))) return false;
  for (size_t r = 0; r < t.connectionRows; ++r)
    if (!isModuleId(system, t.reader(r)) || !tos::inQueueRange(system, t.connectionQueue(r))) return false;
  for (size_t r = 0; r < t.moduleRows; ++r)
    if (t.inputsOf(t.moduleId(r)) > 255 || t.outputsOf(t.moduleId(r)) > 255) return false;
  for (size_t r = 0; r < t.queueRows; ++r)
    if (t.readersOf(t.queueId(r)) > 255) return false;
  return true;
}

// A module made by the factory must be the one asked for, with room for the
// ports its rows give it.
bool fitsItsRows(const TosModule* module, uint8_t id, const Tables& t) {
  return module->context.id == id && module->inputCount >= t.inputsOf(id) && module->outputCount >= t.outputsOf(id);
}

bool connectWriter(TosSystem* system, const Tables& t, size_t queueRow, TosQueue* queue) {
  uint8_t writer = t.writer(queueRow);
  if (writer == kTosOwnerId)
    return !system->callbacks.ownerAsWriter || system->callbacks.ownerAsWriter(system, queue) == 0;
  TosModule* module = tos_GetModule(system, writer);
  if (!module) return true;
  TosPort& port = module->outputs[t.outputsOf(writer, queueRow)];
  port.queue = queue;
  if (queue->frameBytes == 0) queue->frameBytes = port.out.frameBytes;
  return true;
}

bool connectReader(TosSystem* system, const Tables& t, size_t connectionRow, TosQueue* queue) {
  uint8_t reader = t.reader(connectionRow);
  uint16_t slot = t.readerSlot(connectionRow);
  if (reader == kTosOwnerId)
    return !system->callbacks.ownerAsReader || system->callbacks.ownerAsReader(system, queue, slot) == 0;
  TosModule* module = tos_GetModule(system, reader);
  if (!module) {
    // Detached until the module is created.
    tos_QueueMessage(queue, kTosQueueMsgDetachReader, slot, 0);
    return true;
  }
  TosPort& port = module->inputs[t.inputsOf(reader, connectionRow)];
  port.queue = queue;
  port.in.readerSlot = slot;
  tos_QueueMessage(queue, kTosQueueMsgStartReaderAtBuild, slot, 0);
  return true;
}

TosModule* makeModule(TosSystem* system, const Tables& t, uint8_t id, uint16_t slot) {
  if (!system->callbacks.moduleFactory) return nullptr;
  TosModule* module = system->callbacks.moduleFactory(system, id, slot);
  if (module && !fitsItsRows(module, id, t)) {
    tos::destroyModule(module);
    return nullptr;
  }
  return module;
}

bool createModule(TosSystem* system, const Tables& t, uint8_t id) {
  uint16_t slot = static_cast<uint16_t>(id - system->firstModuleId);
  TosModule* module = makeModule(system, t, id, slot);
  if (!module) return false;
  system->modules[slot] = module;
  for (size_t r = 0; r < t.queueRows; ++r)
    if (t.writer(r) == id)
      if (TosQueue* queue = tos_GetQueue(system, t.queueId(r))) connectWriter(system, t, r, queue);
  for (size_t r = 0; r < t.connectionRows; ++r)
    if (t.reader(r) == id)
      if (TosQueue* queue = tos_GetQueue(system, t.connectionQueue(r))) connectReader(system, t, r, queue);
  if (module->init && module->init(module) != 0) {
    tos::destroyModule(module);
    return false;
  }
  return true;
}

// Every port of the created modules that names the queue must agree on one
// frame size, which becomes the queue's; a queue no module port names fails.
bool settleFrameSize(TosSystem* system, TosQueue* queue) {
  bool seen = false;
  uint16_t size = 0;
  auto take = [&](uint16_t bytes) {
    if (seen && bytes != size) return false;
    seen = true;
    size = bytes;
    return true;
  };
  for (uint16_t m = 0; m < system->moduleCount; ++m) {
    const TosModule* module = system->modules[m];
    if (!module) continue;
    for (uint8_t p = 0; p < module->inputCount; ++p)
      if (module->inputs[p].queue == queue && !take(module->inputs[p].in.frameBytes)) return false;
    for (uint8_t p = 0; p < module->outputCount; ++p)
      if (module->outputs[p].queue == queue && !take(module->outputs[p].out.frameBytes)) return false;
  }
  if (seen) queue->frameBytes = size;
  return seen;
}

// A queue made on demand is wired and started as at build, its frame size
// settled by the ports of the modules that exist.
bool createQueue(TosSystem* system, const Tables& t, uint8_t id) {
  TosQueue* queue = tos::createQueue(system, id, static_cast<uint8_t>(t.readersOf(id)));
  if (!queue) return false;
  system->queues[id - system->firstQueueId] = queue;
  bool ok = true;
  for (size_t r = 0; r < t.queueRows && ok; ++r)
    if (t.queueId(r) == id) ok = connectWriter(system, t, r, queue);
  for (size_t r = 0; r < t.connectionRows && ok; ++r)
    if (t.connectionQueue(r) == id) ok = connectReader(system, t, r, queue);
  if (ok && settleFrameSize(system, queue) && tos::startQueue(queue)) return true;
  tos::destroyQueue(queue);
  return false;
}

}  // namespace

namespace tos {

bool buildGraph(TosSystem* system) {
  const Tables t(system);
  if (t.moduleRows == 0) return false;
  system->firstModuleId = t.moduleRows > 1 ? t.moduleId(1) : 1;
  system->firstQueueId = t.queueRows ? t.queueId(0) : 0;
  size_t queues = t.queueRows ? t.queueId(t.queueRows - 1) - t.queueId(0) + 1 : 0;
  // The counts cover every listed id from the start, so the tables can be
  // checked against them; slots stay null until their rows are filled in.
  system->moduleCount = static_cast<uint16_t>(t.moduleRows - 1);
  system->queueCount = static_cast<uint16_t>(queues);
  if (!tablesAreSound(system, t)) return false;
  system->modules = static_cast<TosModule**>(heap_Calloc(system->heap, t.moduleRows, sizeof(TosModule*)));
  system->queues = static_cast<TosQueue**>(heap_Calloc(system->heap, queues ? queues : 1, sizeof(TosQueue*)));
  if (!system->modules || !system->queues) {
    setOutOfMemory(system);
    return false;
  }
  for (size_t r = 0; r < t.moduleRows; ++r) {
    uint8_t id = t.moduleId(r);
    if (r == 0) {
      if (system->callbacks.ownerPortCheck &&
          system->callbacks.ownerPortCheck(system, static_cast<unsigned>(t.inputsOf(kTosOwnerId)),
                                           static_cast<unsigned>(t.outputsOf(kTosOwnerId))) != 0)
        return false;
      continue;
    }
    if (id != r) return false;
    if (!t.moduleCreated(r)) continue;
    TosModule* module = makeModule(system, t, id, static_cast<uint16_t>(r - 1));
    if (!module) return false;
    system->modules[r - 1] = module;
  }
  for (size_t r = 0; r < t.queueRows; ++r) {
    uint8_t id = t.queueId(r);
    TosQueue* queue = tos_GetQueue(system, id);
    if ((r == 0 || id != t.queueId(r - 1)) && t.queueCreated(r)) {
      queue = tos::createQueue(system, id, static_cast<uint8_t>(t.readersOf(id)));
      if (!queue) return false;
      system->queues[id - system->firstQueueId] = queue;
    }
    if (queue && !connectWriter(system, t, r, queue)) return false;
  }
  for (size_t r = 0; r < t.connectionRows; ++r) {
    TosQueue* queue = tos_GetQueue(system, t.connectionQueue(r));
    if (queue && !connectReader(system, t, r, queue)) return false;
  }
  return true;
}

bool startGraph(TosSystem* system) {
  for (uint16_t m = 0; m < system->moduleCount; ++m) {
    TosModule* module = system->modules[m];
    if (module && module->init && module->init(module) != 0) return false;
  }
  for (uint16_t q = 0; q < system->queueCount; ++q) {
    TosQueue* queue = system->queues[q];
    if (queue && (!settleFrameSize(system, queue) || !startQueue(queue))) return false;
  }
  return true;
}

bool destroyGraph(TosSystem* system) {
  bool ok = true;
  for (uint16_t m = 0; system->modules && m < system->moduleCount; ++m)
    if (TosModule* module = system->modules[m]) ok = destroyModule(module) && ok;
  for (uint16_t q = 0; system->queues && q < system->queueCount; ++q)
    if (TosQueue* queue = system->queues[q]) destroyQueue(queue);
  heap_Free(system->heap, system->modules);
  heap_Free(system->heap, system->queues);
  system->modules = nullptr;
  system->queues = nullptr;
  system->moduleCount = system->queueCount = 0;
  return ok;
}

bool createOnDemand(TosSystem* system, uint8_t id) {
  const Tables t(system);
  if (inModuleRange(system, id)) return !tos_GetModule(system, id) && createModule(system, t, id);
  if (inQueueRange(system, id)) return !tos_GetQueue(system, id) && createQueue(system, t, id);
  return false;
}

}  // namespace tos
