#pragma once
// CFrontEnd: the recognizer library's front-end facade (a FrontEnd object:
// audio source, front end, jump-back buffer), through which the machine
// feeds audio. The engine log traces the audio source's extension while
// the front end is open.
#include "recognizer/frontend/facade/front_end.h"
#include "sapi/recognizer/wrappers/engine_log.h"

class CFrontEnd : public virtual CEngineObject {
 public:
  // Takes over the FrontEnd object.
  CFrontEnd(void* frontEnd, const CRefPtr& log) : frontEnd_(static_cast<FrontEnd*>(frontEnd)), log_(log) {}
  ~CFrontEnd() override;

  // The audio source's extension (interface 22), which the library's
  // sources do not provide: null.
  virtual void* GetSourceExtension();
  // Has the engine log trace the source's extension.
  HRESULT Open() override;
  // Ends the tracing and deletes the FrontEnd object.
  HRESULT Close() override;

  FrontEnd* Object() const { return frontEnd_; }
  const FrontEndClass& Class() const { return *ooc::classAs<FrontEndClass>(frontEnd_); }
  // What the server reads through the facade's class: the audio source's
  // table and the two byte counts.
#if QX_EDITION_CE5
  const AudioSourceIface& Audio() const { return Class().own.audio; }
  uint32_t TotalBytes() const { return Class().own.data.GetTotalBytes(frontEnd_); }
  uint32_t DiscardedBytes() const { return Class().own.data.GetDiscardedBytes(frontEnd_); }
#else
  const AudioSourceIface& Audio() const { return Class().audio; }
  uint32_t TotalBytes() const { return Class().GetTotalBytes(frontEnd_); }
  uint32_t DiscardedBytes() const { return Class().GetDiscardedBytes(frontEnd_); }
#endif

 private:
  FrontEnd* frontEnd_;
  CRefPtr log_;
};
