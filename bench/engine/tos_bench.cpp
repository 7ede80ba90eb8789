// Frames through a small module graph, as the front end and the recognizer
// push them: the owner appends one frame, the graph runs until it is quiet,
// the owner reads the result. Frame sizes below and above the pooled limit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "recognizer/engine/tos/tos.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace {

// Owner -> queue 3 -> module 1 -> queue 4 -> module 2 -> queue 5 -> owner.
const uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 0xFF, 0};
// Triples of queue, a count and the writing module, where 0 is the owner; kConnections then pairs
// a queue with its reader. Queue 4 is thus written by module 1 and read by module 2.
const uint8_t kQueues[] = {3, 1, 0, 4, 1, 1, 5, 1, 2, 0xFF, 0, 0};
const uint8_t kConnections[] = {3, 1, 4, 2, 5, 0, 0xFF, 0};

// The system has to stay the first member: the callbacks and initPorts get only a TosSystem
// pointer and cast it to the Bench around it.
struct Bench {
  TosSystem system;
  uint16_t frameBytes;
  TosQueue* in = nullptr;
  TosQueue* out = nullptr;
  uint16_t outSlot = 0;
};

// Does nothing without an input frame, and drops the frame if the output queue has no room to
// give. The copy length is the output's size, which initPorts makes equal to the input's.
void copyThrough(TosModule* m, void** inputs, unsigned) {
  if (!inputs[0]) return;
  void* frame = tos_QueueGetWriteFrame(m->outputs[0].queue);
  if (frame) std::memcpy(frame, inputs[0], m->outputs[0].out.frameBytes);
}

// Takes the size from the Bench, so frameBytes must be set before tos_SystemInit builds the
// modules.
int initPorts(TosModule* m) {
  uint16_t bytes = reinterpret_cast<Bench*>(m->context.system)->frameBytes;
  m->inputs[0].in.frameBytes = bytes;
  m->outputs[0].out.frameBytes = bytes;
  return 0;
}

int destroyOn255(TosModule* m, uint8_t message, TosArg, TosArg) {
  if (message == 255) tos_ModuleDestroy(m);
  return 1;
}

void BM_FrameThroughTwoModules(benchmark::State& state) {
  HeapHandle heap = nullptr;
  heap_Open2(&heap);
  Bench b{};
  b.frameBytes = static_cast<uint16_t>(state.range(0));
  TosCallbacks callbacks{};
  // Both module ids get the same kind of module, with one input and one output.
  callbacks.moduleFactory = [](TosSystem* s, uint8_t id, uint16_t) {
    return tos_ModuleCreate(s, id, 1, 1, &copyThrough, &initPorts, &destroyOn255, sizeof(TosModule));
  };
  callbacks.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
    reinterpret_cast<Bench*>(s)->in = q;
    return 0;
  };
  callbacks.ownerAsReader = [](TosSystem* s, TosQueue* q, uint16_t slot) {
    reinterpret_cast<Bench*>(s)->out = q;
    reinterpret_cast<Bench*>(s)->outSlot = slot;
    return 0;
  };
  // Static, so that the captureless lambda below can name kRoot and the pointer it returns stays
  // valid.
  static const TosTableSet kNoStates{0, nullptr};
  static const TosStateTables kRoot{1, &kNoStates};
  if (tos_SystemInit(&b.system, heap, &callbacks, nullptr, nullptr, kModules, kQueues, kConnections,
                     [](HeapHandle) { return &kRoot; }, nullptr, nullptr, 0, 0) != 0) {
    state.SkipWithError("graph did not build");
    return;
  }
  std::vector<uint8_t> frame(b.frameBytes, 7);
  for (auto _ : state) {
    // One frame goes in and one is read and released per iteration, so no backlog builds up in the
    // queues from one iteration to the next.
    tos_QueueWrite(b.in, frame.data(), 1);
    tos_Run(&b.system, nullptr);
    benchmark::DoNotOptimize(tos_QueueRead(b.out, b.outSlot));
    tos_QueueRelease(b.out);
  }
  state.SetItemsProcessed(state.iterations());
  // The system was built on this heap, so it is taken down first.
  tos_SystemTerm(&b.system);
  heap_Close(heap);
}
BENCHMARK(BM_FrameThroughTwoModules)->Arg(1)->Arg(24)->Arg(80)->Arg(512);

void BM_ParamLookup(benchmark::State& state) {
  HeapHandle heap = nullptr;
  heap_Open2(&heap);
  std::vector<TosParamRow> rows;
  // 18 modules of 6 rows give 108 rows, with values that tell them apart: module 3, id 2 holds
  // 302. The 0xFF row ends the list.
  for (uint8_t m = 1; m <= 18; ++m)
    for (uint16_t id = 1; id <= 6; ++id) rows.push_back({m, 0, id, m * 100 + id});
  rows.push_back({0xFF, 0, 0, 0});
  static const TosTableSet kNoStates{0, nullptr};
  static const TosStateTables kRoot{1, &kNoStates};
  TosSystem s{};
  tos_SystemInit(&s, heap, nullptr, rows.data(), nullptr, nullptr, nullptr, nullptr,
                 [](HeapHandle) { return &kRoot; }, nullptr, nullptr, 0, 0);
  for (auto _ : state) {
    // Modules read their rows in turn, as every init does.
    for (uint8_t m = 1; m <= 18; ++m) {
      // A context of system and module id is enough for a lookup, so this system is made without
      // modules or queues.
      TosContext c{&s, m};
      for (uint16_t id = 1; id <= 6; ++id) benchmark::DoNotOptimize(tos_GetParam(&c, id, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * 18 * 6);
  tos_SystemTerm(&s);
  heap_Close(heap);
}
BENCHMARK(BM_ParamLookup);

}  // namespace
