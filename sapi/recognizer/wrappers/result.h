#pragma once
// CResult: one recognition result of the recognizer library (its Result
// and ResGrm interfaces), alive for one call of the machine's result
// callback. The engine log traces the result while it lives.
#include <cstdint>

#include "recognizer/api/result/result_iface.h"
#include "recognizer/framework/ooc_interface.h"
#include "sapi/recognizer/wrappers/engine_log.h"

class CResult : public virtual CEngineObject {
 public:
  // Takes over the result object; the log starts tracing it.
  CResult(void* resultObject, const CRefPtr& log);
  ~CResult() override;

  // The description of an utterance, in the wrapper's buffer (valid until
  // the next call), or null on failure.
  virtual const ResultInfo* GetInfo(uint32_t utterance, HRESULT* result);
  virtual uint32_t GetNbrOfUtterances(HRESULT* result);
  // The utterance's words and confidence; a null text or a size of 0 asks
  // for the size in bytes.
  virtual HRESULT GetWords(uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size);
  // 0 for a result, 1 for a false recognition.
  virtual uint32_t GetType(HRESULT* result);

  // Ends the tracing and deletes the result object.
  HRESULT Close() override;

  const void* ResGrm() const { return resGrm_; }

 private:
  const ResultIface& Table() const { return *ooc::interfaceTable<ResultIface>(result_); }
  void* Object() const { return object_; }

  void* object_;
  const void* result_;  // interface 30
  const void* resGrm_;  // interface 29
  CRefPtr log_;
  ResultInfo info_{};
};
