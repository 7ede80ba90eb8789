/*
 * Exercises the object framework: class descriptors, construction and deletion, interfaces,
 * reference counts, object arrays and the module count that opens and closes the shared heap.
 * Probe is a complete small class whose Term can be told to fail, which shows what deletion does
 * then. Tests on FrameworkTest find the heap open, while those on ModuleCountTest start from count
 * 0 and must bring it back there themselves. The last test reaches the framework through a loaded
 * library instead.
 */
#include <dlfcn.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/framework/framework_fixture.h"

namespace {

using qtest::FrameworkTest;

// A class of the test with one interface of two methods and a Term that can
// be made to fail.
struct Probe;
// The methods take the object itself, not the interface pointer. The offset is the distance from
// the object's start to its interface member, which lets a caller holding just the interface get
// back to the object.
struct ProbeIface {
  uintptr_t (*Self)(void* object);
  QxResult (*Add)(void* object, uint32_t value);
  uintptr_t offset;
};
// The descriptor and HeapObject's slots come first, and what Probe adds follows them.
struct ProbeClass {
  ClassDescriptor desc;
  HeapObjectSlots slots;
  QxResult (*Extra)(void* object);
  ProbeIface iface;
};
// The HeapObject part has to be first: the same address is used as a Probe and passed to
// HeapObject's functions. The counter behind termCalls belongs to the test, must outlive the
// object and may be null.
struct Probe {
  HeapObject heapObject;
  uint32_t total;
  QxResult termResult;
  int* termCalls;
  const ProbeIface* iface;
};

QxResult Probe_Term(void* object) {
  auto* self = static_cast<Probe*>(object);
  // Counted before the result is chosen, so failed attempts count too.
  if (self->termCalls) ++*self->termCalls;
  // Leaves before the base Term runs, so the object stays whole and can be deleted later.
  if (self->termResult != 0) return self->termResult;
  return HeapObject_Term(object);
}
uintptr_t Probe_Self(void* object) { return reinterpret_cast<uintptr_t>(object); }
QxResult Probe_Add(void* object, uint32_t value) {
  static_cast<Probe*>(object)->total += value;
  return 0;
}

// The base pointer links Probe into the chain that OOC_IsInstanceOf answers from, and offsetof
// must name the member that Probe_Con points at this table's interface.
constexpr ProbeClass kProbeClass = {
    {sizeof(Probe), &HeapObject_Class.desc, "Probe"},
    ooc::heapSlotsWithTerm(Probe_Term),
    ooc::abstractSlot<QxResult>,
    {Probe_Self, Probe_Add, offsetof(Probe, iface)}};

// The base constructor runs first and the class is set last, so that Probe's class is the one that
// stays. Each field is assigned, since the block is not assumed to be zeroed.
QxResult Probe_Con(void* object, QxResult termResult, int* termCalls) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  auto* self = static_cast<Probe*>(object);
  self->total = 0;
  self->termResult = termResult;
  self->termCalls = termCalls;
  self->iface = &kProbeClass.iface;
  ooc::setClass(object, &kProbeClass);
  return 0;
}

// With a termResult other than 0 the test must reset that field before the object can be deleted.
Probe* newProbe(QxResult termResult = 0, int* termCalls = nullptr) {
  void* block = HeapObject__Alloc(OOC_GetHeap(), sizeof(Probe));
  if (!block) return nullptr;
  EXPECT_EQ(Probe_Con(block, termResult, termCalls), 0u);
  return static_cast<Probe*>(block);
}

TEST_F(FrameworkTest, RootDescriptorsChainAndSize) {
  // The root object is nothing more than its class pointer.
  EXPECT_EQ(Object_GetClass()->instanceSize, sizeof(void*));
  EXPECT_EQ(Object_GetClass()->base, nullptr);
  EXPECT_STREQ(HeapObject_GetClass()->name, "HeapObject");
  EXPECT_EQ(HeapObject_GetClass()->base, Object_GetClass());
  EXPECT_EQ(HeapObject_GetClass()->instanceSize, sizeof(HeapObject));
  EXPECT_STREQ(RefCounted_GetClass()->name, "RefCounted");
  // The chain runs from RefCounted through HeapObject to Object, whose null base ends it.
  EXPECT_EQ(RefCounted_GetClass()->base, HeapObject_GetClass());
  EXPECT_EQ(RefCounted_GetClass()->instanceSize, sizeof(RefCounted));
}

TEST_F(FrameworkTest, ConstructedObjectCarriesClassAndZeroHeapWord) {
  Probe* p = newProbe();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ooc::classOf(p), &kProbeClass.desc);
  // The word is null even though the block came from the shared heap.
  EXPECT_EQ(p->heapObject.heap, nullptr);
  EXPECT_EQ(OOC_IsInstanceOf(p, "Probe"), 1);
  EXPECT_EQ(OOC_IsInstanceOf(p, "HeapObject"), 1);
  EXPECT_EQ(OOC_IsInstanceOf(p, "Object"), 1);
  // RefCounted is another child of HeapObject, not an ancestor of Probe.
  EXPECT_EQ(OOC_IsInstanceOf(p, "RefCounted"), 0);
  EXPECT_EQ(OOC_IsInstanceOf(nullptr, "Object"), 0);
  EXPECT_EQ(HeapObject__Delete(p), 0u);
}

TEST_F(FrameworkTest, InterfaceMethodReceivesTheObject) {
  Probe* p = newProbe();
  ASSERT_NE(p, nullptr);
  // This is the address of the member inside the object, not the table pointer stored in it;
  // interfaceObject needs that address to step back by the offset.
  const void* iface = &p->iface;
  const ProbeIface* table = ooc::interfaceTable<ProbeIface>(iface);
  void* object = ooc::interfaceObject<ProbeIface>(iface);
  EXPECT_EQ(object, p);
  EXPECT_EQ(table->Self(object), reinterpret_cast<uintptr_t>(p));
  EXPECT_EQ(table->Add(object, 5), 0u);
  EXPECT_EQ(p->total, 5u);
  EXPECT_EQ(HeapObject__Delete(p), 0u);
}

TEST_F(FrameworkTest, AbstractSlotGivesBackTheObject) {
  Probe* p = newProbe();
  ASSERT_NE(p, nullptr);
  // The slot returns the object's address converted to its own result type, so the expected value
  // is cast the same way; OOC_Abstract returns the address itself.
  EXPECT_EQ(ooc::classAs<ProbeClass>(p)->Extra(p), QxResult(reinterpret_cast<uintptr_t>(p)));
  EXPECT_EQ(OOC_Abstract(p), reinterpret_cast<uintptr_t>(p));
  EXPECT_EQ(HeapObject__Delete(p), 0u);
}

TEST_F(FrameworkTest, DeleteWithFailingTermKeepsTheObject) {
  int calls = 0;
  Probe* p = newProbe(0x80002012, &calls);
  ASSERT_NE(p, nullptr);
  // Delete passes on Term's failure and does not free the block, so p may still be used below.
  EXPECT_EQ(HeapObject__Delete(p), 0x80002012u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(p->total, 0u);  // still readable
  p->termResult = 0;
  // With the failure switched off a second Delete succeeds, here through the class slot, and Term
  // has run twice.
  EXPECT_EQ(ooc::slots(p).Delete(p), 0u);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(HeapObject__Delete(nullptr), qx::result(0x80002006));
}

TEST_F(FrameworkTest, HeapSlotsUseTheSharedHeap) {
  Probe* p = newProbe();
  ASSERT_NE(p, nullptr);
  const HeapObjectSlots& s = ooc::slots(p);
  auto* block = static_cast<uint32_t*>(s.Calloc(p, 4, sizeof(uint32_t)));
  ASSERT_NE(block, nullptr);
  // The last of the four words shows that the whole block was zeroed.
  EXPECT_EQ(block[3], 0u);
  // The result replaces the old pointer, which is not valid once the block has moved.
  block = static_cast<uint32_t*>(s.Realloc(p, block, 64));
  ASSERT_NE(block, nullptr);
  s.Free(p, block);
  void* other = s.Alloc(p, 10);
  EXPECT_NE(other, nullptr);
  s.Free(p, other);
  EXPECT_EQ(HeapObject__Delete(p), 0u);
}

TEST_F(FrameworkTest, RefCountedDeletesOnLastRelease) {
  void* block = HeapObject__Alloc(OOC_GetHeap(), sizeof(RefCounted));
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(RefCounted_Con(block, 1), 0u);
  EXPECT_EQ(ooc::classOf(block), RefCounted_GetClass());
  EXPECT_EQ(RefCounted_AddRef(block), 2);
  // Release returns a result word, not the new count, so the count is read from the object while
  // it still exists.
  EXPECT_EQ(RefCounted_Release(block), 0u);
  EXPECT_EQ(static_cast<RefCounted*>(block)->refCount, 1);
  // The count falls from 1 to 0 and the block is gone; it must not be touched after this.
  EXPECT_EQ(RefCounted_Release(block), 0u);  // deleted here
}

TEST_F(FrameworkTest, ArrayOfObjectsTermsEveryElementAndKeepsFirstFailure) {
  int calls = 0;
  void* array = HeapObject__AllocArray(OOC_GetHeap(), sizeof(Probe), 3);
  ASSERT_NE(array, nullptr);
  // DeleteArray is given no element count, so the allocation has to keep it; the elements must be
  // fully aligned all the same.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % alignof(std::max_align_t), 0u);
  auto* probes = static_cast<Probe*>(array);
  // The second and third elements fail with different words. The second's is returned, and three
  // calls show that the third was still termed.
  const QxResult terms[3] = {0, 0x80002012, 0x80002014};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Probe_Con(&probes[i], terms[i], &calls), 0u);
  EXPECT_EQ(HeapObject__DeleteArray(array), 0x80002012u);
  EXPECT_EQ(calls, 3);
}

TEST_F(FrameworkTest, EmptyArrayReadsNoElement) {
  // The block has no element at all: deleting it must not look for a class.
  void* array = HeapObject__AllocArray(OOC_GetHeap(), sizeof(Probe), 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(HeapObject__DeleteArray(array), 0u);
  // Half of SIZE_MAX times 4 does not fit in size_t; the request must be refused, not wrapped to a
  // smaller size.
  EXPECT_EQ(HeapObject__AllocArray(OOC_GetHeap(), SIZE_MAX / 2, 4), nullptr);
}

// Derives from PlatformTest directly, because FrameworkTest's SetUp would already have raised the
// count.
class ModuleCountTest : public qtest::PlatformTest {};

TEST_F(ModuleCountTest, HeapOpenedByFirstInitClosedByLastTerminate) {
  ASSERT_EQ(OOC_GetModuleCount(), 0);
  EXPECT_EQ(OOC_TERMINATE(), 0u);  // count 0: nothing happens
  EXPECT_EQ(OOC_GetModuleCount(), 0);
  EXPECT_EQ(OOC_INIT(), 0u);
  HeapHandle heap = OOC_GetHeap();
  EXPECT_NE(heap, nullptr);
  // The second init raises the count to 2 and keeps the heap of the first.
  EXPECT_EQ(OOC_INIT(), 0u);
  EXPECT_EQ(OOC_GetHeap(), heap);
  EXPECT_EQ(OOC_TERMINATE(), 0u);
  void* block = OOC_Alloc(8);  // still open after the first terminate
  EXPECT_NE(block, nullptr);
  // Given back before the last terminate closes the heap.
  heap_Free(heap, block);
  EXPECT_EQ(OOC_TERMINATE(), 0u);
  EXPECT_EQ(OOC_GetHeap(), nullptr);
  EXPECT_EQ(OOC_GetModuleCount(), 0);
}

// The CE 5 edition's heap is the C runtime's: opening it creates nothing and
// cannot fail, so these two cases exist only in the CE 6 edition.
#if !QX_EDITION_CE5
TEST_F(ModuleCountTest, FailedHeapOpenKeepsCountAndLaterInitRetries) {
  plat::faults::setHeapCreateFails(true);
  const QxResult failed = OOC_INIT();
  EXPECT_EQ(failed, qx::result(0x80B0600A));
  // A failed init counts as well, so its caller still owes a terminate.
  EXPECT_EQ(OOC_GetModuleCount(), 1);
  EXPECT_EQ(OOC_GetHeap(), nullptr);
  plat::faults::setHeapCreateFails(false);
  // A later client gets success only with a heap.
  EXPECT_EQ(OOC_INIT(), 0u);
  EXPECT_NE(OOC_GetHeap(), nullptr);
  EXPECT_EQ(OOC_GetModuleCount(), 2);
  // Takes the count from 2 to 0 in one call and closes the heap.
  EXPECT_EQ(OOC_TerminateAll(), 0u);
  EXPECT_EQ(OOC_GetModuleCount(), 0);
  EXPECT_EQ(OOC_GetHeap(), nullptr);
}

TEST_F(ModuleCountTest, TerminateWithoutHeapOnlyLowersTheCount) {
  plat::faults::setHeapCreateFails(true);
  EXPECT_NE(OOC_INIT(), 0u);
  plat::faults::setHeapCreateFails(false);
  // Another client's heap must not be closed on our behalf.
  HeapHandle other = nullptr;
  ASSERT_EQ(heap_Open2(&other), 0u);
  // Lowers the count from 1 to 0 with no heap of its own to close; the allocation below shows that
  // the other heap is still open.
  EXPECT_EQ(OOC_TERMINATE(), 0u);
  EXPECT_EQ(OOC_GetModuleCount(), 0);
  void* p = heap_Alloc(other, 4);
  EXPECT_NE(p, nullptr);
  heap_Free(other, p);
  EXPECT_EQ(heap_Close(other), 0u);
}
#endif

TEST_F(ModuleCountTest, AdoptedHeapAndPlainCountDown) {
  HeapHandle heap = nullptr;
  ASSERT_EQ(heap_Open2(&heap), 0u);
  EXPECT_EQ(OOC_InitWithHeap(heap), 0u);
  EXPECT_EQ(OOC_GetHeap(), heap);
  EXPECT_EQ(OOC_InitWithHeap(nullptr), 0u);  // not the first: the heap stays
  EXPECT_EQ(OOC_GetHeap(), heap);
  // Lowers the count from 2 to 1 and leaves the heap alone.
  OOC_DecModuleCount();
  EXPECT_EQ(OOC_GetModuleCount(), 1);
  EXPECT_EQ(OOC_TERMINATE(), 0u);  // closes the adopted heap
  EXPECT_EQ(OOC_GetHeap(), nullptr);
  // At 0 the count stays where it is and does not go negative.
  OOC_DecModuleCount();
  EXPECT_EQ(OOC_GetModuleCount(), 0);
}

TEST_F(ModuleCountTest, FirstInitOpensItsOwnHeapAfterAnAdoptedOne) {
  HeapHandle adopted = nullptr;
  ASSERT_EQ(heap_Open2(&adopted), 0u);
  EXPECT_EQ(OOC_InitWithHeap(adopted), 0u);
  OOC_DecModuleCount();  // count 0, the adopted handle still remembered
  EXPECT_EQ(OOC_INIT(), 0u);
  // The adopted heap's owner closes it; the library's own open keeps it.
  EXPECT_EQ(heap_Close(adopted), 0u);
  // Allocating after the adopted heap's owner has closed it shows that the framework holds an open
  // of its own.
  void* block = OOC_Alloc(8);
  EXPECT_NE(block, nullptr);
  heap_Free(OOC_GetHeap(), block);
  EXPECT_EQ(OOC_TERMINATE(), 0u);
  EXPECT_EQ(OOC_GetModuleCount(), 0);
}

// The built library starts the framework when it is loaded: the module count
// is already 1 after the open, and the stop at unload closes its heap.
TEST(LoadedLibraryTest, LoadNotificationStartsTheFramework) {
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so its functions are fetched
  // with dlsym.
  void* lib = dlopen(QOLM_PAXEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<QxResult (*)()>(dlsym(lib, "OOC_INIT"));
  auto terminate = reinterpret_cast<QxResult (*)()>(dlsym(lib, "OOC_TERMINATE"));
  ASSERT_TRUE(init && terminate && dlsym(lib, "HeapObject__Alloc") && dlsym(lib, "HeapObject__Delete"));
  EXPECT_EQ(dlsym(lib, "OOC_GetHeap"), nullptr);  // internal
  // This init and the terminate below must balance, so that the unload finds just the start made
  // by the load.
  EXPECT_EQ(init(), 0u);       // count 2
  EXPECT_EQ(terminate(), 0u);  // count 1: the heap stays for the load's own start
  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
