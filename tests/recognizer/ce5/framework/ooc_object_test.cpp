/*
 * Derives a small class from AsrObject and uses it to check how class descriptors, interfaces and
 * object lifetime work. An object gets its heap first, from HeapObject__Alloc or from the caller;
 * sinkCon then constructs the base, fills the shared descriptor if it is still empty, and switches
 * the object to it. From there calls go through the descriptor: Alloc and Free for member memory,
 * getters for interfaces, and Term when HeapObject__Delete takes the object down. The descriptor
 * and the set-up counter are globals that outlive a single test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recognizer/ce5/framework/api_object.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

// A class of the test's own below AsrObject: one interface at the DataSink
// position, a Term that can be told to fail, and a set-up counter.
typedef struct SinkTable {
  // Distance from the start of the object to its table pointer, by which an interface pointer is
  // taken back to its object.
  uintptr_t offset;
  uintptr_t (*Tell)(void* object);
} SinkTable;

struct SinkPart {
  uintptr_t reserved[kOocReservedWords];
  SinkTable sink;
};

// The base part has to come first, so that code which knows only AsrObjectClass can work on the
// same address.
struct SinkClass {
  AsrObjectClass asr;
  SinkPart own;
};

struct Sink {
  AsrObject asr;
  const SinkTable* sink;
  int failTerm;
  void* scratch;
};

// Shared by the Sink objects of all tests. It starts as zeros, and a zero instanceSize marks it as
// unfilled.
SinkClass g_sinkClass;
int g_setups = 0;

uintptr_t tell(void* object) { return reinterpret_cast<uintptr_t>(object); }
// The interface is the address of the member, not the table it points to; only that address leads
// back to the object.
void* getSink(void* object) { return &static_cast<Sink*>(object)->sink; }

QxResult sinkTerm(void* object) {
  auto* s = static_cast<Sink*>(object);
  // Fails before anything is released, so a later Term can still do the whole job.
  if (s->failTerm) return 0x80001234;
  ooc5::classAs<ClassDescriptor>(object)->Free(object, s->scratch);
  return AsrObject_Term(object);
}

// The set-up call comes first and brings in the inherited part; the class's own getter is put in
// afterwards. No argument names the base class, so the object must already have been through
// AsrObject_Con.
void sinkInitClass(void* object) {
  ++g_setups;
  ooc5::beginSetup(&g_sinkClass, sizeof g_sinkClass, object, sizeof(AsrObjectClass), sizeof(Sink), "Sink", sinkTerm);
  // Positions count from 1, the array from 0.
  g_sinkClass.asr.api.api.getters[ooc5::kDataSinkPosition - 1] = getSink;
  if (g_sinkClass.own.sink.offset == 0) g_sinkClass.own.sink.offset = offsetof(Sink, sink);
  g_sinkClass.own.sink.Tell = tell;
}

QxResult sinkCon(void* object, ResourceHandle resource) {
  QxResult r = AsrObject_Con(object, nullptr, resource);
  // The top bit marks a failure; other nonzero results let construction go on.
  if (r & 0x80000000u) return r;
  if (g_sinkClass.asr.api.object.instanceSize == 0) sinkInitClass(object);
  // Needed for each object, even when the descriptor is already filled. It has to follow
  // AsrObject_Con, which sets up the object as its own class, and precede the Alloc below, which
  // goes through the class.
  ooc5::setClass(object, &g_sinkClass);
  auto* s = static_cast<Sink*>(object);
  s->sink = &g_sinkClass.own.sink;
  s->failTerm = 0;
  // Member memory comes from the object's own heap.
  s->scratch = ooc5::classOf(object)->Alloc(object, 32);
  return s->scratch ? 0 : 0x8000200A;
}

class OocObjectTest : public qtest::ResourceTest {};

TEST_F(OocObjectTest, DescriptorsAreFilledOnceInOrder) {
  void* a = HeapObject__Alloc(heap, sizeof(Sink));
  void* b = HeapObject__Alloc(heap, sizeof(Sink));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<HeapObject*>(a)->heap, heap);
  ASSERT_EQ(sinkCon(a, rsrc), 0u);
  // Remembered instead of expected to be 1: a test run earlier in the same process may already
  // have filled the descriptor.
  const int setups = g_setups;
  ASSERT_EQ(sinkCon(b, rsrc), 0u);
  EXPECT_EQ(g_setups, setups);  // the second object finds the descriptor filled

  const ClassDescriptor* c = ooc5::classOf(a);
  EXPECT_STREQ(c->name, "Sink");
  EXPECT_EQ(c->instanceSize, sizeof(Sink));
  EXPECT_EQ(c->base, &AsrObject_GetClass()->api.object);
  EXPECT_EQ(c->base->base, &ApiObject_GetClass()->object);
  EXPECT_EQ(c->base->base->base, HeapObject_GetClass());
  EXPECT_STREQ(HeapObject_GetClass()->base->name, "Object");
  EXPECT_EQ(HeapObject_GetClass()->base->instanceSize, 4u);
  // Inherited heap slots; every class part begins with zero words.
  EXPECT_EQ(c->Alloc, HeapObject_Alloc);
  EXPECT_EQ(c->Realloc, HeapObject_Realloc);
  for (uintptr_t w : g_sinkClass.own.reserved) EXPECT_EQ(w, 0u);
  for (uintptr_t w : g_sinkClass.asr.asr.reserved) EXPECT_EQ(w, 0u);
  EXPECT_EQ(HeapObject__Delete(a), 0u);
  EXPECT_EQ(HeapObject__Delete(b), 0u);
}

TEST_F(OocObjectTest, InterfacesThroughGetterPositions) {
  void* o = HeapObject__Alloc(heap, sizeof(Sink));
  ASSERT_EQ(sinkCon(o, rsrc), 0u);
  EXPECT_EQ(static_cast<ApiObject*>(o)->outer, o);  // AsrObject set the outer object to itself

  void* base = ooc5::interfaceAt(o, ooc5::kBaseInterfacePosition);
  ASSERT_NE(base, nullptr);
  const AsrBaseInterface* t = ooc5::interfaceTable<AsrBaseInterface>(base);
  EXPECT_EQ(ooc5::interfaceObject<AsrBaseInterface>(base), o);
  t->SetUserData(o, 42);
  EXPECT_EQ(t->GetUserData(o), 42u);
  EXPECT_EQ(t->IsKindOf(o, 5), 0);
  EXPECT_EQ(t->GetStatus(o, nullptr), QxResult(reinterpret_cast<uintptr_t>(o)));  // the placeholder answers its argument

  void* sink = ooc5::interfaceAt(o, ooc5::kDataSinkPosition);
  ASSERT_NE(sink, nullptr);
  void* object = ooc5::interfaceObject<SinkTable>(sink);
  EXPECT_EQ(object, o);
  EXPECT_EQ(ooc5::interfaceTable<SinkTable>(sink)->Tell(object), reinterpret_cast<uintptr_t>(o));

  // Positions the class does not answer, the empty ones and those outside.
  for (uint32_t p : {2u, 19u, 20u, 21u, 22u, 34u, 0u, 35u}) EXPECT_EQ(ooc5::interfaceAt(o, p), nullptr) << p;
  // Position 22 holds no getter at all, position 19 one that answers null; callers get null from
  // both.
  EXPECT_EQ(ApiObject_GetClass()->api.getters[21], nullptr);
  EXPECT_EQ(ApiObject_GetClass()->api.getters[18], ApiObject_NullGetter);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

TEST_F(OocObjectTest, FailingTermKeepsTheObject) {
  void* o = HeapObject__Alloc(heap, sizeof(Sink));
  ASSERT_EQ(sinkCon(o, rsrc), 0u);
  static_cast<Sink*>(o)->failTerm = 1;
  // Delete hands on the code from Term and leaves the memory allocated.
  EXPECT_EQ(HeapObject__Delete(o), 0x80001234u);
  static_cast<Sink*>(o)->failTerm = 0;  // still allocated and whole
  EXPECT_EQ(HeapObject__Delete(o), 0u);
  EXPECT_EQ(HeapObject__Delete(nullptr), qx::result(0x80002006));
}

TEST_F(OocObjectTest, ObjectOnTheCallersOwnStorageUsesItsWordOne) {
  // The caller allocated it and wrote the heap itself.
  Sink local{};
  local.asr.apiObject.heapObject.heap = heap;
  ASSERT_EQ(sinkCon(&local, rsrc), 0u);
  ASSERT_NE(local.scratch, nullptr);
  // Freed by hand and then cleared, because sinkTerm frees scratch too and would otherwise free it
  // twice.
  ooc5::classOf(&local)->Free(&local, local.scratch);
  local.scratch = nullptr;
  // Term alone, since HeapObject__Delete would also give the object's memory to the heap, and this
  // object is on the stack.
  EXPECT_EQ(ooc5::classOf(&local)->Term(&local), 0u);
}

TEST_F(OocObjectTest, AllocationFailsCleanly) {
  failNextAllocation();
  EXPECT_EQ(HeapObject__Alloc(heap, sizeof(Sink)), nullptr);
}

}  // namespace
