/*
 * Forwards the server's log calls to the library's log object and ends a log with its last
 * reference. The constructor already writes to the object and keeps the answer for Open. Once
 * Close has deleted the object, attaching, detaching and naming speakers answer S_OK without doing
 * anything.
 */
#include "sapi/recognizer/wrappers/engine_log.h"

#include "platform/plat_widetext.h"
#include "recognizer/framework/ooc_interface.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

namespace {

const EngineLogObjectIface& table(const void* log) { return *ooc::interfaceTable<EngineLogObjectIface>(log); }
void* object(const void* log) { return ooc::interfaceObject<EngineLogObjectIface>(log); }

}  // namespace

CEngineLog::CEngineLog(const void* logObject) : log_(logObject) { constructed_ = Text(u"#speaker#name"); }

CEngineLog::~CEngineLog() {
  if (log_) srv::DeleteObject(object(log_));
}

HRESULT CEngineLog::Text(const char16_t* text) { return HResultFromEngine(table(log_).Text(object(log_), text)); }

HRESULT CEngineLog::Open() {
  CEngineObject::Open();
  return constructed_;
}

HRESULT CEngineLog::Close() {
  // The object is looked up through log_ itself, so a null log_ must not reach object(); a second
  // Close then passes straight to the base.
  const HRESULT hr = DeleteHeld(log_, log_ ? object(log_) : nullptr);
  return FAILED(hr) ? hr : CEngineObject::Close();
}

HRESULT CEngineLog::AttachObject(void* engineObject, uint32_t flag) {
  if (!log_) return S_OK;
  return HResultFromEngine(table(log_).AttachObject(object(log_), engineObject, flag));
}

HRESULT CEngineLog::DetachObject(void* engineObject) {
  if (!log_) return S_OK;
  return HResultFromEngine(table(log_).DetachObject(object(log_), engineObject));
}

HRESULT CEngineLog::NewSpeaker() {
  if (!log_) return S_OK;
  char16_t name[32];
  plat::formatWideInto(name, 32, u"speaker#sp%d", int(speakers_++));
  return Text(name);
}

void CRefPtr::Release(IEngineLog* log) {
  // Reset counts the new reference before it releases the old one, so resetting to the same log
  // never reaches 0 here.
  if (log && --log->references_ == 0) CloseAndDelete(log);
}
