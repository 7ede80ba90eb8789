#pragma once
// The class factory of a class, and the module's table entry that makes it.
// A factory is an object of its own (atl_object.h) that holds a lock on the
// module while it lives, so a caller that keeps a factory keeps the library.
//
//   inline constexpr atl::ClassEntry kClasses[] = {
//       atl::classEntry<Engine>(CLSID_Engine, kEngineScript),
//   };
#include <span>

#include "platform/atl/atl_module.h"
#include "platform/atl/atl_object.h"

namespace atl {

template <class T>
class ClassFactory : public ObjectRoot, public IClassFactory {
 public:
  using Interfaces = InterfaceList<IClassFactory>;
  static constexpr bool kAggregatable = false;

  // As Object<T>::create, for the module's objects.
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    return Object<T>::create(module(), outer, iid, out);
  }

  HRESULT LockServer(int lock) override {
    if (Module* m = module()) lock ? m->lock() : m->unlock();
    return S_OK;
  }
};

template <class T>
constexpr ClassEntry classEntry(const CLSID& clsid, std::span<const RegistryEntry> script = {}) {
  return {&clsid,
          [](Module* module, const IID& iid, void** out) {
            return Object<ClassFactory<T>>::create(module, nullptr, iid, out);
          },
          script};
}

}  // namespace atl
