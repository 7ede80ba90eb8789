/*
 * Builds a factory over the language data before each test and deletes it afterwards, and looks up
 * interface getters in an object's class.
 */
#include "tests/recognizer/ce5/factory/factory_fixture.h"

#include "recognizer/ce5/framework/api_object.h"

namespace qtest {

void* getterAt(void* object, uint32_t position) {
  // Positions count from 1, the array from 0, so position 0 must not be passed.
  const OocGetterFn g = ooc5::classAs<ApiObjectClass>(object)->api.getters[position - 1];
  return g ? g(object) : nullptr;
}

bool hasGetter(void* object, uint32_t position) {
  return ooc5::classAs<ApiObjectClass>(object)->api.getters[position - 1] != nullptr;
}

void Ce5FactoryTest::SetUp() {
  OpenHeapTest::SetUp();
  std::ifstream in(QOLM_DATA_DIRECTORY "/enu-demo.langdata", std::ios::binary);
  language.assign(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(language.empty());
  void* f = allocate();
  ASSERT_EQ(Sapi5Factory_Con(f, language.data(), uint32_t(language.size())), 0u);
  factory = static_cast<Sapi5Factory*>(f);
  iface = &factory->createIface;
}

void Ce5FactoryTest::TearDown() {
  // Still null if SetUp stopped at an assertion, since gtest runs TearDown even then.
  if (factory) {
    EXPECT_EQ(HeapObject__Delete(factory), 0u);
  }
  OpenHeapTest::TearDown();
}

void* Ce5FactoryTest::allocate() const {
  void* f = heap_Alloc(heap, kSapi5FactorySize);
  static_cast<HeapObject*>(f)->heap = heap;
  return f;
}

}  // namespace qtest
