#pragma once
// What the decorators of the engine API objects share. A decorator wraps an
// inner object of the same kind and answers the same interfaces; each of
// its methods calls the method at the same place of the inner object's
// interface of the same id, with the same arguments, and answers what it
// answers. The decorator keeps the inner object's interface pointer of each
// id it wraps, taken once when it is made. An inner object that lacks one
// of them is still wrapped: the decorator answers the id, and each method
// of that interface answers the framework's not-supported word (a method
// that hands out a reference answers null) without calling anything.
//
// Pass-through decorators add nothing else; the error-checking and log
// decorators derive from them and replace some of the methods.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "recognizer/framework/api_object.h"
#include "recognizer/framework/decorator_forward.h"
#include "runtime/qx_edition.h"

namespace apideco {

inline constexpr uint32_t kNotSupported = 0x80002001;
inline constexpr uint32_t kNoMemory = 0x8000200A;
inline QxResult notSupported() { return qx::result(kNotSupported); }

// Decorator_Con around the inner object (which the decorator then owns and
// whose outer object it becomes), then the inner object's answer to
// GetInterface for each of the `count` ids into *kept[i] (null when it has
// none). The caller then points the decorator at its class.
QxResult wrap(void* object, void* inner, const uint32_t* ids, void** const* kept, size_t count);

// What a method of a missing inner interface answers: the not-supported
// word, null for a reference, or the value given.
struct NotSupported {};

template <class R, auto Missing>
R missing() {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Missing)>, NotSupported>) {
    if constexpr (std::is_pointer_v<R>) return nullptr;
    else return R(notSupported());
  } else {
    return R(Missing);
  }
}

// The pass-through method of `Method` of the interface table the decorator
// field `Kept` points into.
template <auto Kept, auto Method, auto Missing = NotSupported{}>
struct Pass;

template <class D, void* D::*Kept, class Table, class R, class... A, R (*Table::*Method)(void*, A...), auto Missing>
struct Pass<Kept, Method, Missing> {
  static R call(void* object, A... a) {
    if (!(static_cast<D*>(object)->*Kept)) return missing<R, Missing>();
    return ooc::Forward<Kept, Method>::call(object, a...);
  }
};

template <auto Kept, auto Method, auto Missing = NotSupported{}>
inline constexpr auto pass = &Pass<Kept, Method, Missing>::call;

// The same for a method of the table nested as `sink` in Iface (DataSink).
template <class Iface, auto Kept, auto Method>
struct PassNested;

template <class Iface, class D, void* D::*Kept, class Methods, class R, class... A,
          R (*Methods::*Method)(void*, A...)>
struct PassNested<Iface, Kept, Method> {
  static R call(void* object, A... a) {
    if (!(static_cast<D*>(object)->*Kept)) return R(notSupported());
    return ooc::ForwardNested<Iface, Kept, Method>::call(object, a...);
  }
};

template <class Iface, auto Kept, auto Method>
inline constexpr auto passNested = &PassNested<Iface, Kept, Method>::call;

// A sub-decorator owned by a decorator: allocated on the shared heap and
// made over the same inner object. Out of memory 0x8000200A; the
// sub-decorator's own failure as it is, nothing kept.
template <class Sub>
QxResult makeOwned(Sub** out, QxResult (*con)(void*, void*), void* inner) {
  *out = nullptr;
  void* p = HeapObject__Alloc(OOC_GetHeap(), sizeof(Sub));
  if (!p) return qx::result(kNoMemory);
  const QxResult r = con(p, inner);
  if (r != 0) {
    HeapObject__Delete(p);
    return r;
  }
  *out = static_cast<Sub*>(p);
  return 0;
}

// The Term of a decorator with an owned sub-decorator: the sub-decorator's
// refusal (`refusal`, 0 when it would go) keeps both; then the decorator's
// base Term, whose refusal keeps both as well; then the sub-decorator goes.
template <class Sub>
QxResult termWithOwned(void* object, Sub** owned, QxResult refusal, QxResult (*baseTerm)(void*)) {
  if (refusal != 0) return refusal;
  const QxResult r = baseTerm(object);
  if (r != 0) return r;
  if (*owned) HeapObject__Delete(*owned);
  *owned = nullptr;
  return 0;
}

}  // namespace apideco
