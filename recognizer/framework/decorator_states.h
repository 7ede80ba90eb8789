#pragma once
// The state sets of the error-checking decorators' calling-order tables: a
// method lists the states it is allowed in as a set of bits, one per state.
#include <cstdint>
#include <initializer_list>

namespace ooc {

constexpr uint32_t states(std::initializer_list<uint32_t> values) {
  uint32_t set = 0;
  for (uint32_t v : values) set |= 1u << v;
  return set;
}
inline constexpr uint32_t kAnyState = 0xFFFFFFFFu;

constexpr bool allowedIn(uint32_t set, uint32_t state) { return state < 32 && (set >> state & 1u) != 0; }

}  // namespace ooc
