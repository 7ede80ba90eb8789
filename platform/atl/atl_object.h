#pragma once
// Objects of a server: a class T writes its interfaces' methods and nothing
// of IUnknown; Object<T> adds identity, the interface lookup and the
// reference count, and calls T's two-phase construction and destruction:
//
//   class Engine : public atl::ObjectRoot, public IEngine, public IWithToken {
//    public:
//     using Interfaces = atl::InterfaceList<IEngine, IWithToken>;
//     HRESULT FinalConstruct();  // optional: runs once the object is whole
//     void FinalRelease();       // optional: runs when the last reference goes
//     ... the methods of IEngine and IWithToken ...
//   };
//
// Construction: T's constructor, then FinalConstruct with the count held at
// 1 (so the object may hand itself out and take itself back meanwhile). A
// failing FinalConstruct fails the creation with its answer, and the object
// is destroyed at once, FinalRelease included: FinalRelease runs whenever
// the object goes, so it must cope with a half-built object. Destruction:
// FinalRelease, T's destructor, the memory, and last the module's lock.
//
// Interfaces: IUnknown and those listed in Interfaces (by their exact ids);
// any other id goes to T::QueryOtherInterface (E_NOINTERFACE unless T
// answers for it, as an object that aggregates another does for the ids of
// its inner object). The listed interfaces' first one gives the object's
// identity.
//
// Aggregation: created with an outer unknown (T::kAggregatable, true by
// default), the object is a part of the outer object. Its interfaces then
// hand QueryInterface, AddRef and Release to the outer object, and the
// creator receives the object's own non-delegating IUnknown, through which
// the outer object asks for the inner's interfaces and holds its one
// reference. Only IUnknown can be asked for at creation
// (CLASS_E_NOAGGREGATION otherwise).
//
// Counts (atl_refcount.h): a count never wraps, and a Release below zero is
// caught, not a second free. While the object is destroyed its count sits
// at a high mark, so a reference taken and dropped from FinalRelease does
// not free it again.
//
// Memory comes from the C runtime's allocator (plat_crt.h), so injected
// allocation faults make creation fail with E_OUTOFMEMORY.
#include <atomic>
#include <cstddef>
#include <new>

#include "platform/atl/atl_module.h"
#include "platform/atl/atl_refcount.h"
#include "platform/com/com_unknown.h"
#include "platform/plat_crt.h"

namespace atl {

template <class... Interfaces>
struct InterfaceList {};

template <class T>
class Object;

class ObjectRoot {
 public:
  static constexpr bool kAggregatable = true;

 protected:
  ObjectRoot() = default;
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT QueryOtherInterface(const IID&, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The outer object when this one is a part of it, else null.
  IUnknown* outerUnknown() const { return outer_; }
  // The unknown that counts this object's references: the outer object's
  // when it is a part of one, else its own identity. A class with several
  // interfaces takes and drops references to itself through it.
  IUnknown* controllingUnknown() const { return controlling_; }
  // The module whose lock the object holds, or null.
  Module* module() const { return module_; }

 private:
  template <class T>
  friend class Object;
  std::atomic<uint32_t> refs_{0};
  IUnknown* outer_ = nullptr;
  IUnknown* controlling_ = nullptr;
  Module* module_ = nullptr;
};

template <class T>
class Object final : public T {
 public:
  // Makes the object and answers its interface `iid` (or, with an outer
  // unknown, its non-delegating IUnknown) with one reference.
  // CLASS_E_NOAGGREGATION for an outer unknown when T refuses aggregation
  // or when another interface than IUnknown is asked for with one.
  static HRESULT create(Module* module, IUnknown* outer, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && (!T::kAggregatable || !(iid == IID_IUnknown))) return CLASS_E_NOAGGREGATION;
    Object* object = nullptr;
    HRESULT hr = construct(module, outer, &object);
    if (FAILED(hr)) return hr;
    hr = object->internalQueryInterface(iid, out);
    if (FAILED(hr)) object->destroy();
    return hr;
  }

  // Makes the object, not aggregated, with a count of 0: the caller takes
  // the first reference.
  static HRESULT createInstance(Module* module, Object** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return construct(module, nullptr, out);
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (this->outer_) return this->outer_->QueryInterface(iid, out);
    return internalQueryInterface(iid, out);
  }
  uint32_t AddRef() override { return this->outer_ ? this->outer_->AddRef() : internalAddRef(); }
  uint32_t Release() override { return this->outer_ ? this->outer_->Release() : internalRelease(); }

 private:
  using Interfaces = typename T::Interfaces;
  static constexpr uint32_t kDestroying = 0x40000000;

  // The non-delegating IUnknown of an aggregated object.
  struct Inner final : IUnknown {
    explicit Inner(Object* o) : owner(o) {}
    HRESULT QueryInterface(const IID& iid, void** out) override { return owner->internalQueryInterface(iid, out); }
    uint32_t AddRef() override { return owner->internalAddRef(); }
    uint32_t Release() override { return owner->internalRelease(); }
    Object* owner;
  };

  Object(Module* module, IUnknown* outer) : inner_(this) {
    this->module_ = module;
    this->outer_ = outer;
    this->controlling_ = outer ? outer : identityOf(Interfaces{});
    if (module) module->lock();
  }
  ~Object() = default;

  static_assert(alignof(T) <= alignof(std::max_align_t), "objects come from the C runtime's allocator");

  static HRESULT construct(Module* module, IUnknown* outer, Object** out) {
    void* memory = plat::crtMalloc(sizeof(Object));
    if (!memory) return E_OUTOFMEMORY;
    Object* object = nullptr;
    try {
      object = new (memory) Object(module, outer);
    } catch (...) {
      plat::crtFree(memory);
      return E_OUTOFMEMORY;
    }
    object->refs_.store(1);
    const HRESULT hr = object->T::FinalConstruct();
    object->refs_.fetch_sub(1);
    if (FAILED(hr)) {
      object->destroy();
      return hr;
    }
    *out = object;
    return S_OK;
  }

  void destroy() {
    this->refs_.store(kDestroying);
    Module* module = this->module_;
    this->T::FinalRelease();
    this->~Object();
    plat::crtFree(this);
    if (module) module->unlock();
  }

  IUnknown* identity() {
    if (this->outer_) return &inner_;
    return identityOf(Interfaces{});
  }
  template <class First, class... Rest>
  IUnknown* identityOf(InterfaceList<First, Rest...>) {
    return static_cast<First*>(this);
  }

  template <class... Is>
  void* find(const IID& iid, InterfaceList<Is...>) {
    void* found = nullptr;
    ((found = found ? found : (iid == Is::iid ? static_cast<void*>(static_cast<Is*>(this)) : nullptr)), ...);
    return found;
  }

  HRESULT internalQueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      IUnknown* self = identity();
      self->AddRef();
      *out = self;
      return S_OK;
    }
    if (void* found = find(iid, Interfaces{})) {
      AddRef();  // the outer object's count when this is a part of it
      *out = found;
      return S_OK;
    }
    return this->T::QueryOtherInterface(iid, out);
  }

  uint32_t internalAddRef() { return countUp(this->refs_); }

  uint32_t internalRelease() {
    uint32_t now = 0;
    if (countDown(this->refs_, u"an object released more often than referenced", &now) && now == 0) destroy();
    return now;
  }

  Inner inner_;
};

}  // namespace atl
