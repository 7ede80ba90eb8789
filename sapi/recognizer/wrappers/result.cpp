/*
 * Looks up a result object's interfaces once, at construction, and answers queries through the
 * Result interface. A missing interface does not stop construction; each query then answers
 * E_FAIL. The log is attached in the constructor and detached in Close.
 */
#include "sapi/recognizer/wrappers/result.h"

#include "recognizer/api/api_ids.h"
#include "recognizer/framework/api_object.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

namespace {

#if QX_EDITION_CE5
// The CE 5 library answers interfaces by getter position, read from the
// object's descriptor; the source extension has a position no class fills.
const void* interfaceOf(void* object, uint32_t id) {
  uint32_t position = 0;
  if (id == kResultInterfaceId) position = ooc5::kResultPosition;
  if (id == kResGrmInterfaceId) position = ooc5::kResGrmPosition;
  if (!object || position == 0) return nullptr;
  // Positions count from 1 and the getter array from 0, so position 1 is getters[0]; 0 means the
  // id has no position.
  const OocGetterFn getter = ooc5::classAs<ApiObjectClass>(object)->api.getters[position - 1];
  return getter ? getter(object) : nullptr;
}
#else
const void* interfaceOf(void* object, uint32_t id) {
  return object ? ooc::classAs<ApiObjectClass>(object)->api.GetInterface(object, id) : nullptr;
}
#endif

}  // namespace

CResult::CResult(void* resultObject, const CRefPtr& log)
    : object_(resultObject),
      result_(interfaceOf(resultObject, kResultInterfaceId)),
      resGrm_(interfaceOf(resultObject, kResGrmInterfaceId)),
      log_(log) {
  if (log_) log_->AttachObject(const_cast<void*>(interfaceOf(object_, kSourceExtensionInterfaceId)), 1);
}

// After a successful Close object_ is null and nothing happens here.
CResult::~CResult() {
  if (object_) srv::DeleteObject(object_);
}

const ResultInfo* CResult::GetInfo(uint32_t utterance, HRESULT* result) {
  // Cleared first, so no fields of an earlier utterance remain.
  info_ = {};
  *result = result_ ? HResultFromEngine(Table().GetInfo(Object(), utterance, &info_)) : E_FAIL;
  return SUCCEEDED(*result) ? &info_ : nullptr;
}

uint32_t CResult::GetNbrOfUtterances(HRESULT* result) {
  uint32_t count = 0;
  *result = result_ ? HResultFromEngine(Table().GetNbrOfUtterances(Object(), &count)) : E_FAIL;
  return SUCCEEDED(*result) ? count : 0;
}

HRESULT CResult::GetWords(uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size) {
  return result_ ? HResultFromEngine(Table().GetWords(Object(), utterance, confidence, text, size)) : E_FAIL;
}

uint32_t CResult::GetType(HRESULT* result) {
  // Without a Result interface the answer is 0, which is also a valid type, so callers must look
  // at *result.
  uint32_t type = 0;
  *result = result_ ? HResultFromEngine(Table().GetType(Object(), &type)) : E_FAIL;
  return type;
}

HRESULT CResult::Close() {
  if (object_) {
    // Detaching reads the interface from the object, so it must come before the delete. Its
    // failure is held back until the object is gone.
    const HRESULT detached = log_ ? log_->DetachObject(const_cast<void*>(interfaceOf(object_, kSourceExtensionInterfaceId))) : S_OK;
    const HRESULT hr = DeleteEngineObject(object_);
    if (FAILED(hr)) return hr;
    object_ = nullptr;
    result_ = resGrm_ = nullptr;
    if (FAILED(detached)) return detached;
  }
  return CEngineObject::Close();
}
