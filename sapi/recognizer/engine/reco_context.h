#pragma once
// CRecoContext: the engine's record of one recognition context of the
// runtime's: its handle and the state the runtime last set (which nothing
// reads; the engine listens with the grammars of every context alike).
#include "platform/sapi/sapi_sr_engine.h"
#include "sapi/recognizer/wrappers/engine_object.h"

class CRecoContext : public virtual CEngineObject {
 public:
  explicit CRecoContext(SPRECOCONTEXTHANDLE handle) : handle_(handle) {}

  SPRECOCONTEXTHANDLE Handle() const { return handle_; }
  SPCONTEXTSTATE State() const { return state_; }
  void SetState(SPCONTEXTSTATE state) { state_ = state; }

 private:
  SPCONTEXTSTATE state_ = SPCS_ENABLED;
  SPRECOCONTEXTHANDLE handle_;
};
