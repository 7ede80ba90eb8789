#pragma once
// Reaching an object through an interface pointer, the same in both
// object-framework variants: an interface field holds the address of its
// table, and the table's `offset` word (after the methods in the CE 6
// variant, before them in the older one) leads back to the object.
#include <cstdint>

namespace ooc {

template <class Table>
const Table* interfaceTable(const void* iface) {
  return *static_cast<const Table* const*>(iface);
}
template <class Table>
void* interfaceObject(const void* iface) {
  return const_cast<char*>(static_cast<const char*>(iface)) - interfaceTable<Table>(iface)->offset;
}

// A slot or method filler of any signature that, like OOC_Abstract, gives
// back the object (or first argument) it receives.
template <class R, class... Args>
R abstractSlot(void* object, Args...) {
  return R(reinterpret_cast<uintptr_t>(object));
}

}  // namespace ooc
