#pragma once
// What every decorator class needs besides the Decorator base: wrapping an
// inner object while keeping the inner object's interface pointers for the
// ids the decorator answers, and pass-through methods that call the same
// method of a kept interface with the same arguments.
//
// A kept interface pointer leads to the inner object's table and object as
// every interface pointer does (ooc::interfaceTable, ooc::interfaceObject).
#include <cstddef>

#include "recognizer/framework/api_object.h"

namespace ooc {

// Decorator_Con around the inner object, then the inner object's answer to
// GetInterface for each of the `count` ids into the field *kept[i]; the
// caller then points the decorator at its own class.
// An inner object that does not answer one of the ids is refused with
// 0x80002007: its outer object is set back to what it was and the decorator
// is left without an inner object, so deleting it leaves the inner object
// alone.
QxResult decorate(void* object, void* inner, const uint32_t* ids, void** const* kept, size_t count);

// A decorator class's slots 6-10: Decorator's, with the class's own
// GetInterface (its ids, then Decorator's answer).
constexpr ApiObjectSlots decoratorApiSlots(void* (*getInterface)(void*, uint32_t)) {
  return {Decorator_Reserved1, Decorator_Reserved2, ApiObject_GetOuter, Decorator_SetOuter, getInterface};
}

// The pass-through method of the method `Method` of the interface table
// `Table`, calling it through the interface pointer kept in the decorator
// field `Kept`.
template <auto Kept, auto Method>
struct Forward;

template <class D, void* D::*Kept, class Table, class R, class... A, R (*Table::*Method)(void*, A...)>
struct Forward<Kept, Method> {
  static R call(void* object, A... a) {
    void* iface = static_cast<D*>(object)->*Kept;
    return (interfaceTable<Table>(iface)->*Method)(interfaceObject<Table>(iface), a...);
  }
};

template <auto Kept, auto Method>
inline constexpr auto forward = &Forward<Kept, Method>::call;

// The same for a method of a table nested as the member `sink` of the
// interface table Iface (the frame consumer methods that the DataSink and
// JumpbackBuf tables start with).
template <class Iface, auto Kept, auto Method>
struct ForwardNested;

template <class Iface, class D, void* D::*Kept, class Methods, class R, class... A,
          R (*Methods::*Method)(void*, A...)>
struct ForwardNested<Iface, Kept, Method> {
  static R call(void* object, A... a) {
    void* iface = static_cast<D*>(object)->*Kept;
    return (interfaceTable<Iface>(iface)->sink.*Method)(interfaceObject<Iface>(iface), a...);
  }
};

template <class Iface, auto Kept, auto Method>
inline constexpr auto forwardNested = &ForwardNested<Iface, Kept, Method>::call;

}  // namespace ooc
