#include "sapi/recognizer/wrappers/engine_context.h"

#include "recognizer/api/context/ctx_iface.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

void* CEngineContext::Object() const { return ctx_ ? ooc::interfaceObject<CtxIface>(ctx_) : nullptr; }

CEngineContext::~CEngineContext() {
  if (ctx_) srv::DeleteObject(Object());
}

HRESULT CEngineContext::Close() {
  const HRESULT hr = DeleteHeld(ctx_, Object());
  return FAILED(hr) ? hr : CEngineObject::Close();
}
