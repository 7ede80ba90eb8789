/*
 * Keeps the open and closed marks; closed_ stays set even if the object is opened again.
 */
#include "sapi/recognizer/wrappers/engine_object.h"

HRESULT CEngineObject::Open() {
  opened_ = 1;
  return S_OK;
}

HRESULT CEngineObject::Close() {
  closed_ = 1;
  opened_ = 0;
  return S_OK;
}

HRESULT CloseAndDelete(CEngineObject* object) {
  if (!object) return S_OK;
  const HRESULT hr = object->Close();
  delete object;
  return hr;
}
