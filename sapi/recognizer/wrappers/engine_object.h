#pragma once
// CEngineObject: the two-phase life of the server's objects. An object is
// constructed, then opened; it is closed, then deleted. Open and Close
// answer HRESULTs, so that whoever builds the engine can tear it down in a
// fixed order and hand every failure to the speech runtime. Every class of
// the server derives from it virtually and overrides Open and Close; the
// base Open only marks the object open, the base Close only marks it
// closed.
#include <cstdint>

#include "platform/com/com_types.h"

class CEngineObject {
 public:
  CEngineObject() = default;
  CEngineObject(const CEngineObject&) = delete;
  CEngineObject& operator=(const CEngineObject&) = delete;

  virtual HRESULT Open();
  virtual HRESULT Close();
  virtual ~CEngineObject() = default;

  bool IsOpened() const { return opened_ != 0; }
  bool IsClosed() const { return closed_ != 0; }

 protected:
  uint8_t opened_ = 0;
  uint8_t closed_ = 0;
};

// Closes the object and deletes it whatever the close answered; the close's
// answer. A null object is S_OK.
HRESULT CloseAndDelete(CEngineObject* object);
