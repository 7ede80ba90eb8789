/*
 * Ties the log's tracing of the audio source extension to the time the front end is open, and
 * deletes the FrontEnd object.
 */
#include "sapi/recognizer/wrappers/front_end.h"

#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

CFrontEnd::~CFrontEnd() {
  if (frontEnd_) srv::DeleteObject(frontEnd_);
}

void* CFrontEnd::GetSourceExtension() {
  if (!frontEnd_) return nullptr;
#if QX_EDITION_CE5
  return Class().own.data.GetSourceExtension(frontEnd_);
#else
  return Class().GetSourceExtension(frontEnd_);
#endif
}

HRESULT CFrontEnd::Open() {
  CEngineObject::Open();
  return log_ ? log_->AttachObject(GetSourceExtension(), 1) : S_OK;
}

HRESULT CFrontEnd::Close() {
  if (frontEnd_) {
    // Detaching comes first because GetSourceExtension needs the live object. Its failure does not
    // stop the delete and is answered afterwards.
    const HRESULT detached = log_ ? log_->DetachObject(GetSourceExtension()) : S_OK;
    const HRESULT hr = DeleteEngineObject(frontEnd_);
    if (FAILED(hr)) return hr;
    frontEnd_ = nullptr;
    if (FAILED(detached)) return detached;
  }
  return CEngineObject::Close();
}
