#include "sapi/recognizer/wrappers/dictionary.h"

#include "recognizer/lexicon/dctobject/dct_object.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

void* CDictionary::Object() const { return dct_ ? ooc::interfaceObject<DctIface>(dct_) : nullptr; }

CDictionary::~CDictionary() {
  if (dct_) srv::DeleteObject(Object());
  FreeDataFile(data_);
}

HRESULT CDictionary::Close() {
  const HRESULT hr = DeleteHeld(dct_, Object());
  if (FAILED(hr)) return hr;
  FreeDataFile(data_);
  data_ = nullptr;
  return CEngineObject::Close();
}
