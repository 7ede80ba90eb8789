#pragma once
// A CE 5 factory over the bundled language data, allocated and built the
// way that edition's recognizer server does it: its memory from the
// caller's heap, the heap written into the object's word 1 by the caller.
// Methods are called by their positions after the table's offset word.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "recognizer/api/factory/sapi5_factory.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace qtest {

// Method k of the interface pointer `iface`, called with its object first.
template <class R, class... A>
R callAt(const void* iface, size_t k, A... a) {
  const auto* table = *static_cast<const uintptr_t* const*>(iface);
  void* object = const_cast<char*>(static_cast<const char*>(iface)) - table[0];
  return reinterpret_cast<R (*)(void*, A...)>(table[1 + k])(object, a...);
}

// The object behind an interface pointer.
inline void* objectOf(const void* iface) {
  const auto* table = *static_cast<const uintptr_t* const*>(iface);
  return const_cast<char*>(static_cast<const char*>(iface)) - table[0];
}

// Getter position p of an object's descriptor: the interface, or null.
void* getterAt(void* object, uint32_t position);
// Whether the descriptor has a getter at all at position p.
bool hasGetter(void* object, uint32_t position);

class Ce5FactoryTest : public OpenHeapTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Storage for a factory, as the server allocates it.
  void* allocate() const;

  std::vector<uint8_t> language;
  Sapi5Factory* factory = nullptr;
  const void* iface = nullptr;  // the creation interface
};

}  // namespace qtest
