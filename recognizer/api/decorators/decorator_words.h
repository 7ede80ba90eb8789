#pragma once
// The result words and argument checks of the error-checking decorators
// (the recognizer's decorator has words of its own). Pointer checks answer
// the runtime library's pointer-test words unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recognizer/framework/decorator_checks.h"
#include "runtime/qx_edition.h"

namespace apideco {

inline constexpr QxResult kNull = qx::result(0x80002006);
inline constexpr QxResult kInvalid = qx::result(0x80002007);
inline constexpr QxResult kBadIndex = qx::result(0x8000200F);
inline constexpr QxResult kNothingOutstanding = qx::result(0x80002010);
inline constexpr QxResult kWrongState = qx::result(0x80002011);
inline constexpr QxResult kBadValue = qx::result(0x80002012);
inline constexpr QxResult kUnreadable = 0x80002100;
inline constexpr QxResult kOutstanding = 0x80002112;
inline constexpr QxResult kNoGrammarContext = qx::result(0x80002001);

using ooc::readable;
using ooc::readWritable;
using ooc::writable;

// A text: osspi_IsGoodStringPtr over one unit.
QxResult isString(const void* text);

// Each check answers 0 or its word; the first failing one ends a chain.
inline QxResult nonNull(const void* p, QxResult word = kNull) { return p ? 0 : word; }

// An array of `count` elements: readable when there are any; none only
// when allowed, and then with a null pointer.
inline QxResult array(const void* p, uint32_t count, size_t element, bool emptyAllowed) {
  if (count) return readable(p, size_t(count) * element);
  return emptyAllowed && !p ? 0 : kInvalid;
}

// Two or more 32-bit values must not decrease.
inline QxResult ascending(const uint32_t* p, uint32_t count) {
  for (uint32_t i = 1; p && i < count; ++i) {
    if (p[i] < p[i - 1]) return kInvalid;
  }
  return 0;
}

// Runs the checks in order and answers the first failure.
template <class... Checks>
QxResult firstFailure(Checks... checks) {
  QxResult r = 0;
  ((r = r == 0 ? checks() : r), ...);
  return r;
}

// The call when every check passed.
template <class Call>
QxResult thenCall(QxResult check, Call call) {
  return check != 0 ? check : call();
}

}  // namespace apideco
