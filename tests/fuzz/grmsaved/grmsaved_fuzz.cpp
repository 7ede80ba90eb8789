// Reads arbitrary bytes as a saved grammar: through the grammar object's
// constructor over a saved grammar and through the factory that picks the
// class by the recorded kind. An accepted grammar is listed, saved again,
// and its save must open again.
#include <vector>

#include "platform/plat_faults.h"
#include "tests/fuzz/grmsaved/grmsaved_grammar.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Opening compiles the grammar, and inlining rules can grow a small
// grammar's network exponentially: each opening of an input gets a budget
// of heap allocations, past which they fail and the compiler ends in its
// out-of-memory path.
constexpr int kAllocationBudget = 50000;

EngineModeGrammar* restoreWithinBudget(const void* block, size_t length) {
  plat::faults::failAllocation(kAllocationBudget, -1);
  EngineModeGrammar* o = fuzzsaved::restore(block, length);
  plat::faults::reset();
  return o;
}

QxResult restoreKind(void*, const void* block, size_t length, uintptr_t, uintptr_t, uintptr_t, void** object) {
  *object = restoreWithinBudget(block, length);
  return *object ? 0 : qx::result(0x85f0200a);
}

const BaseBinGrmFactoryClass kFactoryClass = {
    {sizeof(BaseBinGrmFactory), &BaseBinGrmFactory_Class.desc, "FuzzSavedFactory"},
    ooc::kHeapObjectSlots,
    {restoreKind, restoreKind}};

void exercise(EngineModeGrammar* o) {
  const GrmIface* m = o->grm.grmIface;
  void* buffer = nullptr;
  uint32_t count = 0;
  if (m->GetRuleNames(o, 0, &buffer, &count) == 0) m->FreeRuleNames(o, buffer);
  if (m->GetWords(o, &buffer, &count) == 0) m->FreeWords(o, buffer);
  void* block = nullptr;
  uint32_t size = 0;
  if (m->SaveBinary(o, &block, &size) != 0) __builtin_trap();
  EngineModeGrammar* again = fuzzsaved::restore(block, size);
  if (!again) __builtin_trap();
  HeapObject__Delete(again);
  m->FreeBinary(o, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    qtest::startObjects();
    fuzzsaved::resource();
    return true;
  }();
  (void)started;
  // An exact copy, so that a read past the input is seen.
  std::vector<uint8_t> bytes(data, data + size);
  EngineModeGrammar* o = restoreWithinBudget(bytes.data(), bytes.size());
  if (o) {
    exercise(o);
    HeapObject__Delete(o);
  }
  BaseBinGrmFactory factory;
  BaseBinGrmFactory_Con(&factory, nullptr, fuzzsaved::resource(), nullptr, fuzzsaved::parsers());
  ooc::setClass(&factory, &kFactoryClass);
  void* object = nullptr;
  if (BaseBinGrmFactory_Create(&factory, bytes.data(), bytes.size(), 0, 0, 0, &object) == 0)
    HeapObject__Delete(object);
  return 0;
}
