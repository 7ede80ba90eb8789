#pragma once
// The words and sizes the error-checking decorators share: a call out of the
// calling order, a missing interface, and the pointer checks of the runtime
// library (their failure words are returned unchanged).
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_osspi_ptr.h"

namespace ooc {

inline constexpr uint32_t kDecoratorWrongState = 0x80002011;
inline constexpr uint32_t kDecoratorNoInterface = 0x80002007;

// What a decorator tests readable of an object handed to it: the object's
// header (class, heap word and outer object).
inline constexpr size_t kObjectHeaderBytes = sizeof(ApiObject);

inline QxResult wrongState() { return qx::result(kDecoratorWrongState); }
inline QxResult readable(const void* p, size_t bytes) { return osspi_IsGoodReadPtr(p, bytes); }
inline QxResult writable(const void* p, size_t bytes) { return osspi_IsGoodWritePtr(const_cast<void*>(p), bytes); }
// Both tests over the same bytes, the read test first.
inline QxResult readWritable(const void* p, size_t bytes) {
  const QxResult r = readable(p, bytes);
  return r != 0 ? r : writable(p, bytes);
}

}  // namespace ooc
