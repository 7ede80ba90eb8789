#include "sapi/recognizer/wrappers/engine_context.h"

#include "recognizer/api/context/ctx_iface.h"
#include "sapi/recognizer/wrappers/engine_result.h"

void* CEngineContext::Object() const { return ctx_ ? ooc::interfaceObject<CtxIface>(ctx_) : nullptr; }

CEngineContext::~CEngineContext() {
  if (ctx_) HeapObject__Delete(Object());
}

HRESULT CEngineContext::Close() {
  if (ctx_) {
    const HRESULT hr = DeleteEngineObject(Object());
    if (FAILED(hr)) return hr;
    ctx_ = nullptr;
  }
  return CEngineObject::Close();
}
