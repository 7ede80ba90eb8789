#pragma once
// CEngineContext: the compiled context of the enabled grammars (the
// context object's Ctx interface), which the recognizer listens with.
#include "sapi/recognizer/wrappers/engine_object.h"

class CEngineContext : public virtual CEngineObject {
 public:
  explicit CEngineContext(const void* ctx) : ctx_(ctx) {}
  ~CEngineContext() override;

  // Deletes the context object.
  HRESULT Close() override;

  const void* Ctx() const { return ctx_; }
  // The context object itself.
  void* Object() const;

 private:
  const void* ctx_;
};
