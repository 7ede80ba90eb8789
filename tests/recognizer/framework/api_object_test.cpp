/*
 * Tests the object framework's base types with real heap objects whose class tables are built here
 * at compile time. newContext allocates and constructs an object and then points it at one of
 * these tables, so a call made through a slot accessor lands in the local functions, which pass on
 * to the AsrObject ones what they don't handle. wrap puts a Decorator around an object, and from
 * then on the outermost Decorator is the one to delete. HeapObject__Delete ends each object's
 * life, and its result shows whether Term agreed.
 */
#include "recognizer/framework/api_object.h"

#include "tests/recognizer/framework/framework_fixture.h"

namespace {

using qtest::FrameworkTest;

// A small family of engine classes of the test: a context with two
// subclasses, one of which has an interface of its own (id 30) and a Term
// that can be made to fail.
struct TestContext {
  // Must stay the first member: the same address is passed to AsrObject_Con and AsrObject_Term and
  // is also cast to TestContext.
  AsrObject asr;
  // Callers get the address of this field, while its value points to the ExtraIface table.
  const void* extraIface;
  // A nonzero value makes Context_Term refuse, so a test can switch failure on and off while the
  // object lives.
  QxResult termResult;
};

// The offset is the distance from the start of the object to the field that holds the table
// pointer, which lets the object be found again from an interface pointer.
struct ExtraIface {
  uintptr_t (*Self)(void* object);
  uintptr_t offset;
};

// makeClass fills these members by position, so a change of order here needs the same change
// there.
struct TestContextClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  ExtraIface extra;
};

// Each kind test names its base's function as a template argument, which forms the chain
// GrammarContext, Context, AsrObject that the tests walk.
int Context_IsKindOf(void* o, uint32_t c) { return ooc::isKindOf<kTypeContext, AsrObject_IsKindOf>(o, c); }
int GrammarContext_IsKindOf(void* o, uint32_t c) {
  return ooc::isKindOf<kTypeGrammarContext, Context_IsKindOf>(o, c);
}
int BufferContext_IsKindOf(void* o, uint32_t c) { return ooc::isKindOf<kTypeBufferContext, Context_IsKindOf>(o, c); }

// On a refusal the base Term isn't run, so the object stays whole and can be deleted again once
// termResult is back to 0.
QxResult Context_Term(void* object) {
  QxResult r = static_cast<TestContext*>(object)->termResult;
  return r != 0 ? r : AsrObject_Term(object);
}

uintptr_t Extra_Self(void* object) { return reinterpret_cast<uintptr_t>(object); }

// Only id 30 is answered here. Other ids must go to the base, or the base interface could no
// longer be reached through this class.
void* GrammarContext_GetInterface(void* object, uint32_t id) {
  if (id == 30) return &static_cast<TestContext*>(object)->extraIface;
  return AsrObject_GetInterface(object, id);
}

// The array reference accepts only names of 14 characters plus the terminator, so a name of
// another length doesn't compile.
constexpr TestContextClass makeClass(const char (&name)[15], int (*kind)(void*, uint32_t),
                                     void* (*getInterface)(void*, uint32_t)) {
  TestContextClass c = {
      {sizeof(TestContext), &AsrObject_Class.desc, {}},
      ooc::heapSlotsWithTerm(Context_Term),
      {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, getInterface},
      {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, kind,
       offsetof(AsrObject, baseIface)},
      {Extra_Self, offsetof(TestContext, extraIface)}};
  // Fifteen steps, so the terminator at index 14 is copied too.
  for (int i = 0; i < 15; ++i) c.desc.name[i] = name[i];
  return c;
}

constexpr TestContextClass kGrammarContext = makeClass("GrammarContext", GrammarContext_IsKindOf,
                                                       GrammarContext_GetInterface);
// The final X brings the name to the 14 characters makeClass demands. This class uses the base
// GetInterface, so it doesn't offer id 30 although its objects carry the field.
constexpr TestContextClass kBufferContext = makeClass("BufferContextX", BufferContext_IsKindOf,
                                                      AsrObject_GetInterface);

// The object keeps pointers into cls, so cls must outlive it; the tables used here are namespace
// constants. The base is constructed before its interface and class pointers are set to those of
// cls.
TestContext* newContext(const TestContextClass& cls, void* owner = nullptr) {
  void* block = HeapObject__Alloc(OOC_GetHeap(), sizeof(TestContext));
  if (!block) return nullptr;
  ResourceHandle resource{nullptr, 0};
  if (AsrObject_Con(block, owner, resource) != 0) return nullptr;
  auto* self = static_cast<TestContext*>(block);
  self->extraIface = &cls.extra;
  self->asr.baseIface = &cls.base;
  self->termResult = 0;
  ooc::setClass(block, &cls);
  return self;
}

Decorator* wrap(void* inner) {
  void* block = HeapObject__Alloc(OOC_GetHeap(), sizeof(Decorator));
  if (!block || Decorator_Con(block, inner) != 0) return nullptr;
  return static_cast<Decorator*>(block);
}

// The owner is an int because only its address is compared.
TEST_F(FrameworkTest, BareEngineObjectIsItsOwnOuter) {
  int owner = 0;
  TestContext* c = newContext(kGrammarContext, &owner);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ooc::apiSlots(c).GetOuter(c), c);
  EXPECT_EQ(c->asr.owner, &owner);
  EXPECT_EQ(c->asr.userData, 0u);
  EXPECT_EQ(ooc::apiSlots(c).Reserved1(c, nullptr), reinterpret_cast<uintptr_t>(c));
  EXPECT_EQ(HeapObject__Delete(c), 0u);
}

// Subclasses end their Term with their base's, by name.
TEST_F(FrameworkTest, BaseClassesTermByName) {
  EXPECT_EQ(ApiObject_Class.heap.Term, &ApiObject_Term);
  EXPECT_EQ(AsrObject_Class.heap.Term, &AsrObject_Term);
  EXPECT_EQ(Decorator_Class.heap.Term, &Decorator_Term);
  void* bare = HeapObject__Alloc(OOC_GetHeap(), sizeof(AsrObject));
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(AsrObject_Con(bare, nullptr, ResourceHandle{nullptr, 0}), 0u);
  // Calling Term directly doesn't give the memory back, and the Delete that follows must still
  // succeed on the same object.
  EXPECT_EQ(AsrObject_Term(bare), 0u);
  EXPECT_EQ(HeapObject__Delete(bare), 0u);
}

TEST_F(FrameworkTest, BaseInterfaceThroughItsInterfacePointer) {
  TestContext* c = newContext(kGrammarContext);
  ASSERT_NE(c, nullptr);
  void* base = ooc::apiSlots(c).GetInterface(c, kAsrBaseInterfaceId);
  EXPECT_EQ(base, &c->asr.baseIface);
  const AsrBaseIface* table = ooc::interfaceTable<AsrBaseIface>(base);
  void* object = ooc::interfaceObject<AsrBaseIface>(base);
  EXPECT_EQ(object, c);
  // Starts at 7 so that the 0 expected below proves GetInfo wrote it.
  uint32_t info = 7;
  EXPECT_EQ(table->GetInfo(object, 3, &info), 0u);
  EXPECT_EQ(info, 0u);
  EXPECT_EQ(table->GetStatus(object, &info), 0u);
  EXPECT_EQ(table->SetUserData(object, 0xFEEDu), 0u);
  uintptr_t user = 0;
  EXPECT_EQ(table->GetUserData(object, &user), 0u);
  EXPECT_EQ(user, 0xFEEDu);
  EXPECT_EQ(ooc::apiSlots(c).GetInterface(c, 99), nullptr);
  void* extra = ooc::apiSlots(c).GetInterface(c, 30);
  // Self returns whatever object it is given, so the result equals c only if the stored offset led
  // back to the start of the object.
  EXPECT_EQ(ooc::interfaceTable<ExtraIface>(extra)->Self(ooc::interfaceObject<ExtraIface>(extra)),
            reinterpret_cast<uintptr_t>(c));
  EXPECT_EQ(HeapObject__Delete(c), 0u);
}

TEST_F(FrameworkTest, KindTestFollowsTheBaseChain) {
  TestContext* grammar = newContext(kGrammarContext);
  TestContext* buffer = newContext(kBufferContext);
  ASSERT_TRUE(grammar && buffer);
  struct Case {
    TestContext* object;
    uint32_t code;
    int expected;
  } cases[] = {
      {grammar, kTypeContext, 1},       {buffer, kTypeContext, 1},       {grammar, kTypeGrammarContext, 1},
      {buffer, kTypeGrammarContext, 0}, {buffer, kTypeBufferContext, 1}, {grammar, kTypeResult, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ooc::asrBase(c.object).IsKindOf(c.object, c.code), c.expected) << c.code;
  // The base function asked directly knows nothing of the subclass, so it denies a kind that the
  // object's own slot confirms.
  EXPECT_EQ(AsrObject_IsKindOf(grammar, kTypeContext), 0);
  EXPECT_EQ(HeapObject__Delete(grammar), 0u);
  EXPECT_EQ(HeapObject__Delete(buffer), 0u);
}

TEST_F(FrameworkTest, DecoratorBecomesTheOuterAndForwards) {
  TestContext* c = newContext(kGrammarContext);
  ASSERT_NE(c, nullptr);
  Decorator* d = wrap(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ooc::apiSlots(c).GetOuter(c), d);
  EXPECT_EQ(ooc::apiSlots(d).GetOuter(d), d);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kAsrBaseInterfaceId), &c->asr.baseIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 99), nullptr);
  // The slot returns the object it finally reaches, so getting c rather than d shows that the call
  // was forwarded.
  EXPECT_EQ(ooc::apiSlots(d).Reserved2(d, nullptr), reinterpret_cast<uintptr_t>(c));
  // A second wrapper outside the first.
  Decorator* outer = wrap(d);
  ASSERT_NE(outer, nullptr);
  // The new outer must reach both inner levels, not just the object wrapped directly.
  EXPECT_EQ(ooc::apiSlots(c).GetOuter(c), outer);
  EXPECT_EQ(ooc::apiSlots(d).GetOuter(d), outer);
  EXPECT_EQ(HeapObject__Delete(outer), 0u);  // the whole chain
}

TEST_F(FrameworkTest, DecoratorIsKeptWhenItsInnerObjectRefusesDeletion) {
  TestContext* c = newContext(kGrammarContext);
  ASSERT_NE(c, nullptr);
  Decorator* d = wrap(c);
  ASSERT_NE(d, nullptr);
  c->termResult = 0x80002012;
  EXPECT_EQ(HeapObject__Delete(d), 0x80002012u);
  // Reading d after the failed Delete is valid only because a refusal by the inner object leaves
  // the Decorator allocated and still linked to it.
  EXPECT_EQ(d->inner, c);
  c->termResult = 0;
  EXPECT_EQ(HeapObject__Delete(d), 0u);
  void* block = HeapObject__Alloc(OOC_GetHeap(), sizeof(Decorator));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Decorator_Con(block, nullptr), qx::result(0x80002006));
  // Construction was refused, so there is no object to delete and the raw block goes straight back
  // to the heap.
  HeapObject_Free(block, block);
}

}  // namespace
