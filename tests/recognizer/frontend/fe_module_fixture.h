#pragma once
// A part of the front end's graph with its real modules, parameter set and
// state table: the test owner writes audio (or windowed frames) into the
// first queue, runs the graph and reads the queues it is connected to. The
// owner records the actions the modules' events call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/framework/ooc_object.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tests/recognizer/object_heap.h"

namespace fetest {

struct Owner {
  TosSystem system{};  // first: the system is the owner
  TosContext context{&system, 0};
  TosCallbacks callbacks{};
  std::map<uint8_t, TosQueue*> written;
  std::map<uint8_t, std::pair<TosQueue*, uint16_t>> read;
  std::vector<qtest::ActionCall> actions;

  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  Owner() {
    callbacks.moduleFactory = &fe_ModuleFactory;
    callbacks.ownerAsReader = [](TosSystem* s, TosQueue* q, uint16_t slot) {
      of(s)->read[q->context.id] = {q, slot};
      return 0;
    };
    callbacks.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      of(s)->written[q->context.id] = q;
      return 0;
    };
  }
  static Owner* of(TosSystem* s) { return reinterpret_cast<Owner*>(s); }
  static int action(uint8_t action, TosSystem* s, uint8_t poster, uint8_t event, TosArg data, TosArg arg) {
    of(s)->actions.push_back({action, poster, event, data, arg});
    return 0;
  }
};

class FeModuleTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
  }
  void TearDown() override {
    term();
    if (ld_) langdata_Close(qtest::objectHeap(), ld_);
    qtest::stopObjects();
    PlatformTest::TearDown();
  }
  // Builds the part of the front end's graph made of the given modules: the
  // owner writes `input` (in place of its module) and reads `outputs`; the
  // other queues and connections are the front end's own. The 16 kHz
  // parameter set, or the given rows.
  int build(std::set<uint8_t> modules, uint8_t input, std::set<uint8_t> outputs,
            const TosParamRow* primary = nullptr, const TosPtrParamRow* secondary = nullptr) {
    return buildFed(modules, {input}, outputs, primary, secondary);
  }
  // The same with several queues written by the owner.
  int buildFed(std::set<uint8_t> modules, std::set<uint8_t> inputs, std::set<uint8_t> outputs,
               const TosParamRow* primary = nullptr, const TosPtrParamRow* secondary = nullptr) {
    const uint8_t input = *inputs.begin();
    moduleRows_.clear();
    queueRows_.clear();
    connectionRows_.clear();
    const uint8_t lastModule = *modules.rbegin();
    for (uint8_t id = 0; id <= lastModule; ++id) {
      moduleRows_.push_back(id);
      moduleRows_.push_back(id == 0 || modules.count(id));
    }
    moduleRows_.insert(moduleRows_.end(), {0xFF, 0});
    uint8_t lastQueue = *inputs.rbegin();
    for (uint8_t q : outputs) lastQueue = std::max(lastQueue, q);
    for (const uint8_t* r = fe_QueueTable; r[0] != 0xFF; r += 3) {
      if (r[0] < input || r[0] > lastQueue) continue;
      // A queue whose writer is not built stays uncreated; its row names the
      // owner, so the table holds only ids of the modules listed.
      const bool fed = inputs.count(r[0]) != 0, written = modules.count(r[2]) != 0;
      queueRows_.insert(queueRows_.end(), {r[0], uint8_t(fed || written), uint8_t(fed || !written ? 0 : r[2])});
    }
    queueRows_.insert(queueRows_.end(), {0xFF, 0, 0});
    for (uint8_t q : outputs) connectionRows_.insert(connectionRows_.end(), {q, 0});
    for (const uint8_t* r = fe_ConnectionTable; r[0] != 0xFF; r += 2)
      if (r[1] != 0 && modules.count(r[1]) && r[0] >= input && r[0] <= lastQueue)
        connectionRows_.insert(connectionRows_.end(), {r[0], r[1]});
    connectionRows_.insert(connectionRows_.end(), {0xFF, 0});
    return buildTables(moduleRows_.data(), queueRows_.data(), connectionRows_.data(), primary, secondary);
  }
  int buildTables(const uint8_t* modules, const uint8_t* queues, const uint8_t* connections,
                  const TosParamRow* primary, const TosPtrParamRow* secondary) {
    const TosParamRow* p = nullptr;
    const TosPtrParamRow* s = nullptr;
    EXPECT_EQ(fe_GetParamSet(16, &p, &s), 0u);
    const int r = tos_SystemInit(&owner.system, qtest::objectHeap(), &owner.callbacks, primary ? primary : p,
                                 secondary ? secondary : s, modules, queues, connections, &fe_GetStateTables,
                                 nullptr, &Owner::action, 0, kFeStateNoData);
    built_ = r == 0;
    return r;
  }
  // Writes and opens language data with the front end's chunks.
  LangData* openLangData(const fixtures::FrontEndData& data = {}) {
    block_ = fixtures::writeLangData(fixtures::frontEndLangData(data));
    ld_ = langdata_Open(qtest::objectHeap(), block_.data(), block_.size());
    frameShift_ = data.frameShift;
    return ld_;
  }
  // Hands the language data to the modules (event 23): the post's result.
  int attachOpened() { return post(kFeEventDataAttached, reinterpret_cast<TosArg>(ld_), frameShift_); }
  int attach(const fixtures::FrontEndData& data = {}) { return openLangData(data) ? attachOpened() : -1; }
  // Ends the graph built last, so another can be built.
  void term() {
    if (built_) {
      EXPECT_EQ(tos_SystemTerm(&owner.system), 0);
    }
    built_ = false;
    owner.read.clear();
    owner.written.clear();
  }
  // Attaches and starts (event 13).
  void attachAndStart(const fixtures::FrontEndData& data = {}) {
    ASSERT_EQ(attach(data), 0);
    ASSERT_EQ(post(kFeEventStart), 0);
  }
  int post(uint8_t event, TosArg data = 0, TosArg arg = 0) { return tos_PostEvent(&owner.context, event, data, arg); }
  // One frame into the owner's queue, then the graph runs.
  template <class T>
  void feed(uint8_t queue, const std::vector<T>& frame) {
    TosQueue* q = owner.written.at(queue);
    ASSERT_EQ(q->frameBytes, frame.size() * sizeof(T));
    ASSERT_EQ(tos_QueueWrite(q, frame.data(), 1), 1);
    tos_Run(&owner.system, nullptr);
  }
  // Every frame waiting on a queue the owner reads, as T values.
  template <class T>
  std::vector<std::vector<T>> take(uint8_t queue) {
    auto [q, slot] = owner.read.at(queue);
    std::vector<std::vector<T>> frames;
    while (const void* f = tos_QueueRead(q, slot)) {
      std::vector<T> v(q->frameBytes / sizeof(T));
      std::memcpy(v.data(), f, v.size() * sizeof(T));
      frames.push_back(std::move(v));
    }
    tos_QueueRelease(q);
    return frames;
  }
  TosModule* module(uint8_t id) { return tos_GetModule(&owner.system, id); }

  Owner owner;

 private:
  bool built_ = false;
  std::vector<uint8_t> moduleRows_, queueRows_, connectionRows_;
  std::vector<uint8_t> block_;
  LangData* ld_ = nullptr;
  uint32_t frameShift_ = 192;
};

}  // namespace fetest
