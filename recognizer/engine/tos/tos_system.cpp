// Start and end of a system: the frame pool, parameter tables, state tables,
// callbacks and the graph.
#include "recognizer/engine/tos/tos_internal.h"
#include "runtime/qx_heap.h"

namespace {

// Brings a TosSystem up and takes it down. Start-up fills in the heap, frame pool, parameter
// tables, state tables and callbacks first and builds and starts the graph last, so the graph is
// built on a system that already has them. Shutdown runs the other way: named data and graph
// first, then the pool, then the state tables.
constexpr uint16_t kFramePoolBlockBytes = 256;

// Takes the graph down again and leaves nothing allocated.
void undo(TosSystem* system) {
  tos::destroyGraph(system);
  fastallo_FreeAll(&system->framePool);
  if (system->freeTables) system->freeTables(system->heap, system->stateTables);
}

}  // namespace

extern "C" {

int tos_SystemInit(TosSystem* system, HeapHandle heap, const TosCallbacks* callbacks, const TosParamRow* params,
                   const TosPtrParamRow* ptrParams, const uint8_t* moduleTable, const uint8_t* queueTable,
                   const uint8_t* connectionTable, TosStateTableGetter getStateTables, TosFreeTables freeTables,
                   TosActionFn action, uint16_t tableSet, uint16_t initialState) {
  *system = TosSystem{};
  system->heap = heap;
  fastallo_Init(&system->framePool, heap, kFramePoolBlockBytes);
  system->params = params;
  system->paramCacheId = params ? params->module : static_cast<uint8_t>(kTosEndOfTable);
  system->paramCacheRow = params;
  system->ptrParams = ptrParams;
  system->ptrParamCacheId = ptrParams ? ptrParams->module : static_cast<uint8_t>(kTosEndOfTable);
  system->ptrParamCacheRow = ptrParams;
  system->stateTables = getStateTables ? getStateTables(heap) : nullptr;
  // Nothing but the pool is set up at this point, so it is all that has to be released.
  if (!system->stateTables) {
    fastallo_FreeAll(&system->framePool);
    return 1;
  }
  if (callbacks) system->callbacks = *callbacks;
  system->tableSet = tableSet;
  system->state = initialState;
  system->freeTables = freeTables;
  system->action = action;
  // A system without any of the three tables is complete here: it succeeds with its state and
  // callbacks set and no graph.
  if (!moduleTable && !queueTable && !connectionTable) return 0;
  system->moduleTable = moduleTable;
  system->queueTable = queueTable;
  system->connectionTable = connectionTable;
  if (!tos::buildGraph(system) || !tos::startGraph(system)) {
    undo(system);
    return 1;
  }
  return 0;
}

int tos_SystemTerm(TosSystem* system) {
  tos::freeNamedData(system);
  // The result is only remembered, so the pool and the state tables are freed even when taking
  // down the graph fails.
  bool ok = tos::destroyGraph(system);
  fastallo_FreeAll(&system->framePool);
  if (system->freeTables) system->freeTables(system->heap, system->stateTables);
  system->stateTables = nullptr;
  return ok ? 0 : 1;
}

}  // extern "C"
