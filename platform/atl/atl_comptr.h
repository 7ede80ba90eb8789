#pragma once
// A holder of one reference to an interface: released when the holder goes
// or takes another pointer.
#include <utility>

#include "platform/com/com_unknown.h"

namespace atl {

template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own.
  explicit ComPtr(I* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  // The slot for a call that hands out a reference: the old one is released.
  I** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  // Gives the reference up to the caller.
  I* detach() { return std::exchange(p_, nullptr); }
  // Another interface of the same object.
  template <class Other>
  HRESULT queryInterface(ComPtr<Other>* out) const {
    return p_ ? p_->QueryInterface(Other::iid, out->putVoid()) : E_POINTER;
  }

 private:
  I* p_ = nullptr;
};

}  // namespace atl
