#include "sapi/recognizer/wrappers/front_end.h"

#include "sapi/recognizer/wrappers/engine_result.h"

CFrontEnd::~CFrontEnd() {
  if (frontEnd_) HeapObject__Delete(frontEnd_);
}

void* CFrontEnd::GetSourceExtension() { return frontEnd_ ? Class().GetSourceExtension(frontEnd_) : nullptr; }

HRESULT CFrontEnd::Open() {
  CEngineObject::Open();
  return log_ ? log_->AttachObject(GetSourceExtension(), 1) : S_OK;
}

HRESULT CFrontEnd::Close() {
  if (frontEnd_) {
    const HRESULT detached = log_ ? log_->DetachObject(GetSourceExtension()) : S_OK;
    const HRESULT hr = DeleteEngineObject(frontEnd_);
    if (FAILED(hr)) return hr;
    frontEnd_ = nullptr;
    if (FAILED(detached)) return detached;
  }
  return CEngineObject::Close();
}
