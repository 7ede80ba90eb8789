/*
 * Fetches a raw result object, wraps it in a CResult for the callback and disposes of it before
 * returning; the recognizer object goes in Close or the destructor.
 */
#include "sapi/recognizer/wrappers/recognizer.h"

#include <new>

#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

void* CRecognizer::Object() const { return rec_ ? ooc::interfaceObject<RecIface>(rec_) : nullptr; }

CRecognizer::~CRecognizer() {
  if (rec_) srv::DeleteObject(Object());
}

HRESULT CRecognizer::FetchResult() {
  void* object = nullptr;
  const HRESULT fetched = HResultFromEngine(Table().GetResult(Object(), &object));
  if (FAILED(fetched)) return fetched;
  auto* result = new (std::nothrow) CResult(object, log_);
  if (!result) {
    // No wrapper owns the fetched object yet, so it is deleted here.
    srv::DeleteObject(object);
    return E_OUTOFMEMORY;
  }
  HRESULT hr = result->Open();
  if (SUCCEEDED(hr) && results_) hr = results_->OnResult(*result);
  // Runs also when Open or the callback failed.
  const HRESULT closed = CloseAndDelete(result);
  return FAILED(hr) ? hr : closed;
}

HRESULT CRecognizer::Close() {
  const HRESULT hr = DeleteHeld(rec_, Object());
  return FAILED(hr) ? hr : CEngineObject::Close();
}
