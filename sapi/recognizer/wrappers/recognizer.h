#pragma once
// CRecognizer: the recognizer object of the recognizer library (its Rec
// interface). It carries the machine's speech notification and result
// callback, and knows whether the recognizer holds the machine's context.
// When the front end reports a result, FetchResult fetches it and hands it
// to the result callback for the length of the call.
#include <cstdint>

#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/framework/ooc_interface.h"
#include "sapi/recognizer/wrappers/result.h"

// The machine's side of the audio path: speech start and end at a sample
// counted from the last audio start.
class ISpeechNotification {
 public:
  virtual HRESULT OnSpeechStart(uint32_t sample) = 0;
  virtual HRESULT OnSpeechEnd(uint32_t sample) = 0;

 protected:
  ~ISpeechNotification() = default;
};

class IResultCallback {
 public:
  virtual HRESULT OnResult(CResult& result) = 0;

 protected:
  ~IResultCallback() = default;
};

class CRecognizer : public virtual CEngineObject {
 public:
  // Takes over the recognizer object behind the Rec interface.
  CRecognizer(const void* rec, const CRefPtr& log) : rec_(rec), log_(log) {}
  ~CRecognizer() override;

  void SetCallbacks(ISpeechNotification* speech, IResultCallback* results) {
    speech_ = speech;
    results_ = results;
  }
  ISpeechNotification* SpeechNotification() const { return speech_; }
#if QX_EDITION_CE5
  // A sample position handed to the speech notification as speech start,
  // or as speech end (kept as the last end); 0 and nothing done without a
  // notification.
  HRESULT ForwardSpeechStart(uint32_t sample) { return speech_ ? speech_->OnSpeechStart(sample) : S_OK; }
  HRESULT ForwardSpeechEnd(uint32_t sample) {
    if (!speech_) return S_OK;
    speechEnd_ = sample;
    return speech_->OnSpeechEnd(sample);
  }
  uint32_t LastSpeechEnd() const { return speechEnd_; }
#endif

  // The utterance's result: fetched, handed to the result callback, then
  // closed and deleted. The fetch's failure, else the callback's answer,
  // else the close's.
  HRESULT FetchResult();

  // Deletes the recognizer object.
  HRESULT Close() override;

  const void* Rec() const { return rec_; }
  void* Object() const;
  const RecIface& Table() const { return *ooc::interfaceTable<RecIface>(rec_); }
  bool ContextInUse() const { return contextInUse_ != 0; }
  void SetContextInUse(bool inUse) { contextInUse_ = inUse ? 1 : 0; }

 private:
  const void* rec_;
  ISpeechNotification* speech_ = nullptr;
  IResultCallback* results_ = nullptr;
  CRefPtr log_;
  uint8_t contextInUse_ = 0;
#if QX_EDITION_CE5
  uint32_t speechEnd_ = 0;
#endif
};
