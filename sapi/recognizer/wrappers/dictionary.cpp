#include "sapi/recognizer/wrappers/dictionary.h"

#include "recognizer/lexicon/dctobject/dct_object.h"
#include "sapi/recognizer/wrappers/engine_result.h"

CDictionary::~CDictionary() {
  if (dct_) HeapObject__Delete(ooc::interfaceObject<DctIface>(dct_));
  FreeDataFile(data_);
}

HRESULT CDictionary::Close() {
  if (dct_) {
    const HRESULT hr = DeleteEngineObject(ooc::interfaceObject<DctIface>(dct_));
    if (FAILED(hr)) return hr;
    dct_ = nullptr;
  }
  FreeDataFile(data_);
  data_ = nullptr;
  return CEngineObject::Close();
}
