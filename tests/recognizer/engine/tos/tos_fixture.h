#pragma once
// Small module graphs for the TOS tests: an owner record that embeds its
// system first, and toy modules whose behaviour the test chooses per module id.
//
// Toy kinds: Scale writes its one input times parameter 1 (default 2); Sum
// writes the sum of its inputs; Sink keeps what it reads. Every module logs
// the messages it receives, answers them with 1 (or 0 for the one message
// the test makes fail) and frees itself on 255. Frames start with one int32
// (frameBytes long, 4 by default).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/plat_heap.h"
#include "recognizer/engine/tos/tos.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"
#include "tests/support/test_support.h"

namespace qtest {

enum class Toy { Scale, Sum, Sink };

// The graph most tests use: owner -> queue 4 -> scale (1) -> queue 5; sum (2)
// adds queues 4 and 5 into queue 6, read by the owner and by a sink (3) that
// is made on demand.
inline constexpr uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 3, 0, 0xFF, 0};
inline constexpr uint8_t kQueues[] = {4, 1, 0, 5, 1, 1, 6, 1, 2, 0xFF, 0, 0};
inline constexpr uint8_t kConnections[] = {4, 1, 4, 2, 5, 2, 6, 0, 6, 3, 0xFF, 0};

struct Delivery {
  uint8_t module;
  uint8_t message;
  TosArg data;
  bool operator==(const Delivery&) const = default;
};

struct ActionCall {
  uint8_t action, poster, event;
  TosArg data, arg;
  bool operator==(const ActionCall&) const = default;
};

struct ToyOwner {
  TosSystem system{};  // first, so the system is the owner
  TosContext context{&system, 0};
  TosCallbacks callbacks{};
  std::vector<Toy> kinds = std::vector<Toy>(16, Toy::Scale);
  std::vector<uint8_t> inputs = std::vector<uint8_t>(16, 1);
  std::vector<uint8_t> outputs = std::vector<uint8_t>(16, 1);
  uint16_t frameBytes = 4;
  // The owner's ends, in the order the callbacks offered them.
  std::vector<TosQueue*> written;
  std::vector<std::pair<TosQueue*, uint16_t>> read;
  std::vector<int32_t> sunk;
  std::vector<Delivery> deliveries;
  std::vector<ActionCall> actions;
  std::vector<uint16_t> stateChanges;
  uint8_t stopAtState = 0xFF;          // state-change callback answers 1 here
  uint8_t failingMessage = 0;          // a message every module refuses
  int initResult = 0;                  // what every init answers
  bool refusePorts = false;
  // Runs inside a module's step, after it has read its inputs.
  std::function<void(TosModule*, void**)> duringStep;
  // Runs inside a module's message handler.
  std::function<void(TosModule*, uint8_t, TosArg)> duringMessage;

  static ToyOwner* of(TosSystem* system) { return reinterpret_cast<ToyOwner*>(system); }
  static ToyOwner* of(TosModule* module) { return of(module->context.system); }

  ToyOwner(const ToyOwner&) = delete;  // the context points into the record
  ToyOwner& operator=(const ToyOwner&) = delete;
  ToyOwner() {
    callbacks.moduleFactory = &factory;
    callbacks.stateChanged = &stateChanged;
    callbacks.ownerPortCheck = [](TosSystem* s, unsigned, unsigned) { return of(s)->refusePorts ? 1 : 0; };
    callbacks.ownerAsReader = [](TosSystem* s, TosQueue* q, uint16_t slot) {
      of(s)->read.emplace_back(q, slot);
      return 0;
    };
    callbacks.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      of(s)->written.push_back(q);
      return 0;
    };
  }

  static uint8_t stateChanged(TosSystem* s, uint16_t state) {
    of(s)->stateChanges.push_back(state);
    return state == of(s)->stopAtState ? 1 : 0;
  }

  static int action(uint8_t action, TosSystem* s, uint8_t poster, uint8_t event, TosArg data, TosArg arg) {
    of(s)->actions.push_back({action, poster, event, data, arg});
    return 0;
  }

  static TosModule* factory(TosSystem* s, uint8_t id, uint16_t) {
    ToyOwner* o = of(s);
    uint8_t outs = o->kinds[id] == Toy::Sink ? 0 : o->outputs[id];
    return tos_ModuleCreate(s, id, o->inputs[id], outs, &process, &init, &message, sizeof(TosModule) + 8);
  }

  static int init(TosModule* m) {
    ToyOwner* o = of(m);
    for (uint8_t p = 0; p < m->inputCount; ++p) m->inputs[p].in.frameBytes = o->frameBytes;
    for (uint8_t p = 0; p < m->outputCount; ++p) m->outputs[p].out.frameBytes = o->frameBytes;
    return o->initResult;
  }

  static void process(TosModule* m, void** in, unsigned count) {
    ToyOwner* o = of(m);
    if (count == 0 || !in[0]) return;
    if (o->duringStep) o->duringStep(m, in);
    int32_t value = 0;
    switch (o->kinds[m->context.id]) {
      case Toy::Scale:
        value = *static_cast<int32_t*>(in[0]) * tos_GetParam(&m->context, 1, 2);
        break;
      case Toy::Sum:
        for (unsigned i = 0; i < count; ++i) value += in[i] ? *static_cast<int32_t*>(in[i]) : 0;
        break;
      case Toy::Sink:
        o->sunk.push_back(*static_cast<int32_t*>(in[0]));
        return;
    }
    std::vector<uint8_t> frame = o->frameOf(value);
    for (uint8_t p = 0; p < m->outputCount; ++p) tos_QueueWrite(m->outputs[p].queue, frame.data(), 1);
  }
  // A frame of frameBytes that starts with the value.
  std::vector<uint8_t> frameOf(int32_t value) const {
    std::vector<uint8_t> frame(frameBytes < sizeof value ? sizeof value : frameBytes);
    std::memcpy(frame.data(), &value, sizeof value);
    return frame;
  }

  static int message(TosModule* m, uint8_t msg, TosArg data, TosArg) {
    ToyOwner* o = of(m);
    o->deliveries.push_back({m->context.id, msg, data});
    if (o->duringMessage) o->duringMessage(m, msg, data);
    if (msg == 255) {
      tos_ModuleDestroy(m);
      return 1;
    }
    return msg == o->failingMessage ? 0 : 1;
  }

  int init(HeapHandle heap, const uint8_t* modules, const uint8_t* queues, const uint8_t* connections,
           const TosParamRow* params = nullptr, const TosStateTables* tables = nullptr, uint16_t state = 0) {
    static const TosTableSet kNoStates{0, nullptr};
    static const TosStateTables kEmpty{1, &kNoStates};
    tablesInUse = tables ? tables : &kEmpty;
    return tos_SystemInit(&system, heap, &callbacks, params, nullptr, modules, queues, connections,
                          [](HeapHandle) { return tablesInUse; }, nullptr, &action, 0, state);
  }
  static inline const TosStateTables* tablesInUse = nullptr;

  int32_t readOwner(size_t end = 0) {
    void* frame = tos_QueueRead(read.at(end).first, read.at(end).second);
    return frame ? *static_cast<int32_t*>(frame) : -1;
  }
  void write(int32_t value, size_t end = 0) {
    ASSERT_EQ(tos_QueueWrite(written.at(end), frameOf(value).data(), 1), 1);
  }
};

// The CE 6 heap counts its blocks; the CE 5 heap is the C runtime's, where
// the sanitizer build finds leaks instead.
inline constexpr bool kHeapIsTracked = !QX_EDITION_CE5;

// A test with the shared heap open.
class TosTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(heap_Open2(&heap), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(heap_Close(heap), 0u);
    PlatformTest::TearDown();
  }
  // Blocks on the heap (CE 6), for leak checks.
  size_t blocks() const { return kHeapIsTracked ? plat::heapBlockCount(static_cast<plat::Heap*>(heap)) : 0; }
  HeapHandle heap = nullptr;
};

}  // namespace qtest
