#pragma once
// The engine log: the recognizer library's call log of one engine, when a
// logging factory made one. IEngineLog is what the server's objects call;
// CNoEngineLog does nothing (there is no log), CEngineLog forwards to the
// library's log object: it names the speakers and is told which engine
// objects to trace. Logs are shared by counted references (CRefPtr, the
// count is the log's own); the last reference closes and deletes the log.
#include <cstdint>

#include "sapi/recognizer/wrappers/engine_object.h"

class IEngineLog : public virtual CEngineObject {
 public:
  virtual uint32_t Reserved() { return 0; }
  virtual HRESULT AttachObject(void* object, uint32_t flag) = 0;
  virtual HRESULT DetachObject(void* object) = 0;
  virtual HRESULT NewSpeaker() = 0;
  virtual bool IsNullLog() const = 0;

 private:
  friend class CRefPtr;
  uint32_t references_ = 0;
};

class CNoEngineLog : public IEngineLog {
 public:
  HRESULT AttachObject(void*, uint32_t) override { return S_OK; }
  HRESULT DetachObject(void*) override { return S_OK; }
  HRESULT NewSpeaker() override { return S_OK; }
  bool IsNullLog() const override { return true; }
};

// The log object of the library's logging factory, as an interface
// pointer: its sixth method writes a text into the log; the two after it
// start and stop tracing an engine object (flag 1: with its results).
typedef struct EngineLogObjectIface {
  void* reserved[5];
  uint32_t (*Text)(void* log, const char16_t* text);
  uint32_t (*AttachObject)(void* log, void* object, uint32_t flag);
  uint32_t (*DetachObject)(void* log, void* object);
  uintptr_t offset;
} EngineLogObjectIface;

class CEngineLog : public IEngineLog {
 public:
  // Names the log's speaker "#speaker#name"; what that answered is Open's answer.
  explicit CEngineLog(const void* logObject);
  // A log object that Close did not delete goes with the wrapper.
  ~CEngineLog() override;

  HRESULT Open() override;
  // Deletes the log object.
  HRESULT Close() override;

  HRESULT AttachObject(void* object, uint32_t flag) override;
  HRESULT DetachObject(void* object) override;
  // Starts speaker "speaker#sp<n>", n counting from 0.
  HRESULT NewSpeaker() override;
  bool IsNullLog() const override { return false; }

 private:
  HRESULT Text(const char16_t* text);

  const void* log_;
  HRESULT constructed_;
  int32_t speakers_ = 0;
};

// One counted reference to an engine log (or none).
class CRefPtr {
 public:
  CRefPtr() = default;
  explicit CRefPtr(IEngineLog* log) : log_(log) {
    if (log_) ++log_->references_;
  }
  CRefPtr(const CRefPtr& other) : CRefPtr(other.log_) {}
  CRefPtr& operator=(const CRefPtr& other) {
    Reset(other.log_);
    return *this;
  }
  ~CRefPtr() { Release(log_); }

  // Refers to `log` instead; the old log loses this reference.
  void Reset(IEngineLog* log) {
    if (log) ++log->references_;
    IEngineLog* old = log_;
    log_ = log;
    Release(old);
  }
  IEngineLog* operator->() const { return log_; }
  IEngineLog* get() const { return log_; }
  explicit operator bool() const { return log_ != nullptr; }

 private:
  // The last reference closes and deletes the log.
  static void Release(IEngineLog* log);

  IEngineLog* log_ = nullptr;
};
