#pragma once
// A COM object of the host's own (atl_object.h), not aggregated and held
// by no module, with one reference for the caller.
#include "platform/atl/atl_object.h"

namespace sapi::host {

template <class T>
HRESULT newObject(T** out) {
  *out = nullptr;
  atl::Object<T>* object = nullptr;
  if (HRESULT hr = atl::Object<T>::createInstance(nullptr, &object); FAILED(hr)) return hr;
  object->AddRef();
  *out = object;
  return S_OK;
}

}  // namespace sapi::host
