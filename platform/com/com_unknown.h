#pragma once
// The two interfaces every in-process server speaks: IUnknown (identity,
// interfaces by id, reference counts) and IClassFactory (object creation).
//
// An interface is a struct of pure virtual methods and nothing else (no
// data, no virtual destructor), so its table of methods holds exactly its
// methods in the order declared, after those of the interface it extends.
// Each carries its id as `iid`; com::iidOf<I>() reads it.
//
// The rules a caller relies on (atl_object.h keeps them for the objects it
// makes): QueryInterface for IUnknown answers the same pointer through every
// interface of an object (identity); an interface reached from another
// leads back to it (symmetry), and from itself to itself (reflexivity); every
// pointer handed out carries one reference, which its receiver releases;
// QueryInterface writes null to *out when it fails.
#include <cstdint>

#include "platform/com/com_types.h"

struct IUnknown {
  static constexpr IID iid = com::guid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = com::guid("{00000001-0000-0000-C000-000000000046}");
  // With an outer unknown the object is made as a part of that object
  // (aggregation), and only IUnknown may be asked for.
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  // Keeps the server's library loaded (lock true) or lets it go again.
  virtual HRESULT LockServer(int lock) = 0;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace com {

template <class Interface>
constexpr const IID& iidOf() {
  return Interface::iid;
}

}  // namespace com
