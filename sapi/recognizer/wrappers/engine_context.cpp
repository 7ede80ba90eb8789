#include "sapi/recognizer/wrappers/engine_context.h"

#include "recognizer/api/context/ctx_iface.h"
#include "sapi/recognizer/wrappers/engine_result.h"

void* CEngineContext::Object() const { return ctx_ ? ooc::interfaceObject<CtxIface>(ctx_) : nullptr; }

CEngineContext::~CEngineContext() {
  if (ctx_) HeapObject__Delete(Object());
}

HRESULT CEngineContext::Close() {
  const HRESULT hr = DeleteHeld(ctx_, Object());
  return FAILED(hr) ? hr : CEngineObject::Close();
}
