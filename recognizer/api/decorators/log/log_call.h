#pragma once
// What the log decorators share: the log-control interface (23) and the log
// target (22) of the audio path's log decorators, the logging state a
// decorator keeps, a writer that hands call-trace pieces to the record sink
// in order and stops at the first it refuses, and the shape of a logged
// call.
#include <cstdint>

#include "recognizer/framework/log_record.h"
#include "recognizer/frontend/decorators/fe_decorators.h"

extern "C" {

enum { kLogTargetInterfaceId = 22 };

enum LogDecoratorRecord : uint32_t {
  kLogObjectDump = 3,
  kLogDumpUtterance = 1,
  kLogDumpResult = 2,
  kLogResultInfo = 20,  // a result-information record
  kLogLetterInput = 24,
  kLogSpellResult = 25,
};

// A decorator's logging: on between StartLogging and StopLogging, with the
// target it was given and the sink the target named.
typedef struct LogState {
  uint32_t on;
  const void* target;  // a log target interface, not owned
  LogDestination sink;
} LogState;

}  // extern "C"

namespace apideco {

inline constexpr QxResult kLogVersionRefused = 0x80003419;

inline bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

// Pieces to the sink, in order, until one is refused.
class Log {
 public:
  explicit Log(const LogState& s) : writer_(s.sink.writer), target_(s.sink.target) {}

  template <class Write>
  Log& put(Write write) {
    if (!failed(result_)) result_ = write(writer_, target_);
    return *this;
  }
  Log& bytes(const void* p, uint32_t n) {
    return put([&](uintptr_t w, uintptr_t t) { return n ? logrec_WriteBytes(w, t, p, n) : result_; });
  }
  Log& word(uint32_t v) { return bytes(&v, 4); }
  Log& half(uint16_t v) { return bytes(&v, 2); }
  Log& handle(const void* p) { return word(uint32_t(reinterpret_cast<uintptr_t>(p))); }
  Log& wide(const char16_t* text) {
    return put([&](uintptr_t w, uintptr_t t) { return logrec_WriteWideBody(w, t, text); });
  }
  // A field's head: its name and type; its value follows.
  Log& field(const char* name, uint32_t type);
  Log& noValue(const char* name) { return field(name, kLogNoValue); }
  Log& u32(const char* name, uint32_t v) { return field(name, kLogU32).word(v); }
  Log& enumeration(const char* name, uint32_t v) { return field(name, kLogEnum).word(v); }
  Log& handleField(const char* name, const void* p) { return field(name, kLogHandle).handle(p); }
  Log& u32Ptr(const char* name, const uint32_t* p) { return p ? u32(name, *p) : field(name, kLogNull); }
  Log& wideField(const char* name, const char16_t* text) { return field(name, kLogWideString).wide(text); }
  Log& begin(const char* name, uint32_t fields) {
    return put([&](uintptr_t w, uintptr_t t) { return logrec_WriteCallBegin(w, t, name, fields); });
  }
  Log& end(const char* name, QxResult r, uint32_t fields) {
    return put([&](uintptr_t w, uintptr_t t) { return logrec_WriteCallEnd(w, t, name, r, fields); });
  }
  QxResult result() const { return result_; }

 private:
  uintptr_t writer_, target_;
  QxResult result_ = 0;
};

// One logged call: while logging is on, the call-begin record and the
// fields before the call (a failing write prevents the call), then the
// call, the call-end record and, when the call succeeded or `outAlways`,
// the fields after it. The call's failure, else the last write's status.
template <class In, class Call, class Out>
QxResult logged(const LogState& s, const char* name, uint32_t fields, bool outAlways, In in, Call call, Out out) {
  if (!s.on) return call();
  Log before(s);
  in(before.begin(name, fields));
  if (failed(before.result())) return before.result();
  const QxResult r = call();
  Log after(s);
  after.end(name, r, fields);
  if (r == 0 || outAlways) out(after);
  return r != 0 ? r : after.result();
}

// StartLogging's common part: version 1 only, then the target and the
// sink it names.
QxResult startLogging(LogState* s, const void* target, uint32_t version);
void stopLogging(LogState* s);

}  // namespace apideco
