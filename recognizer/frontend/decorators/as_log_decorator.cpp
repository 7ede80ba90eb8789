// AudioSourceLogDecorator: while logging is on, each call of the source's
// Start, Break, SupplyData, NoMoreData and Advance is written as a
// call-begin record, the parameter records before the call, a call-end
// record with the source's result and the parameter records after it.
#include <cstring>

#include "recognizer/framework/log_record.h"
#include "recognizer/frontend/decorators/fe_decorator_tables.h"
#include "runtime/qx_edition.h"

namespace {

using fedeco::kAsDataPass;
using fedeco::kAudioPass;

// Writes log records around five methods of an audio source and passes the other calls straight
// on. StartLogging asks the logger for a destination and switches logging on; from then on logged
// runs each of the five calls between its before and after records, and StopLogging switches back
// to plain forwarding. Each method supplies its own record writers as lambdas, and the record
// count it passes must match what they write.
constexpr uint32_t kErrVersion = 0x80003419;
constexpr uint32_t kErrNullLogger = 0x80002006;
constexpr char kHandleName[] = "PAudioSourceLogDecorator";

AudioSourceLogDecorator* self(void* object) { return static_cast<AudioSourceLogDecorator*>(object); }

// The top bit marks a failure; a nonzero result without it lets the records go on.
bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

// One logged call: the records written around the forwarded call. `before`
// and `after` write the parameter records of their column and return the
// last write's result, stopping at the first failing one.
template <class Before, class Call, class After>
QxResult logged(void* object, const char* name, uint32_t records, bool afterInAnyCase, Before before, Call call,
                After after) {
  AudioSourceLogDecorator* s = self(object);
  // While logging is off, nothing is written and the caller gets the source's result unchanged.
  if (!s->logging) return call();
  // Copied before the call, so all records of one call go to the same destination.
  const uintptr_t w = s->destination.writer, t = s->destination.target;
  QxResult log = logrec_WriteCallBegin(w, t, name, records);
  if (!failed(log)) log = before(w, t);
  // A log failure at this point returns before the source is called: the caller gets the log's
  // error and the source has not changed.
  if (failed(log)) return log;
  const QxResult inner = call();
  // The call has taken place by now, so its result is stored in the end record.
  log = logrec_WriteCallEnd(w, t, name, inner, records);
  if (!failed(log) && inner != 0 && !afterInAnyCase) return inner;
  log = after(w, t);
  // The source's result takes precedence. A log result is returned only when the source gave 0, so
  // a failure here can also mean that the call worked but its records did not.
  return inner != 0 ? inner : log;
}

// The handle record alone, the column of the methods without arguments.
auto handleOnly(void* object) {
  // The object is captured by value because the lambda is used after this function has returned.
  return [object](uintptr_t w, uintptr_t t) { return logrec_WriteHandle(w, t, kHandleName, object); };
}

QxResult loggedWithoutArguments(void* object, const char* name, QxResult (*method)(void*)) {
  // Capturing by reference is enough here, as logged runs the lambda before it returns.
  return logged(object, name, 1, false, handleOnly(object), [&] { return method(object); }, handleOnly(object));
}

QxResult Start(void* object) {
  return loggedWithoutArguments(object, "AudioSourceLogDecorator_Start", kAudioPass.Start);
}

QxResult Break(void* object) {
  return loggedWithoutArguments(object, "AudioSourceLogDecorator_Break", kAudioPass.Break);
}

QxResult NoMoreData(void* object) {
  return loggedWithoutArguments(object, "AudioSourceLogDecorator_NoMoreData", kAudioPass.NoMoreData);
}

QxResult SupplyData(void* object, const void* buffer, uint32_t bytes) {
  // The buffer's contents are logged before the call, while it is still the caller's input.
  auto before = [&](uintptr_t w, uintptr_t t) {
    QxResult r = logrec_WriteHandle(w, t, kHandleName, object);
    if (!failed(r)) r = logrec_WriteBuffer(w, t, "pBuffer", buffer, bytes);
    if (!failed(r)) r = logrec_WriteU32(w, t, "ulSize", bytes);
    return r;
  };
  // Both arguments are inputs, so afterwards they are listed without a value.
  auto after = [&](uintptr_t w, uintptr_t t) {
    QxResult r = logrec_WriteHandle(w, t, kHandleName, object);
    if (!failed(r)) r = logrec_WriteNoValue(w, t, "pBuffer");
    if (!failed(r)) r = logrec_WriteNoValue(w, t, "ulSize");
    return r;
  };
  // Three records: handle, pBuffer and ulSize. The true asks for the after records even when the
  // source fails, which is possible because they read nothing the call should have filled in.
  return logged(object, "AudioSourceLogDecorator_SupplyData", 3, true, before,
                [&] { return kAudioPass.SupplyData(object, buffer, bytes); }, after);
}

QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData) {
  // The three pointers are outputs, so before the call they have no value worth logging.
  auto before = [&](uintptr_t w, uintptr_t t) {
    QxResult r = logrec_WriteHandle(w, t, kHandleName, object);
    if (!failed(r)) r = logrec_WriteNoValue(w, t, "pEvent");
    if (!failed(r)) r = logrec_WriteNoValue(w, t, "peFinished");
    if (!failed(r)) r = logrec_WriteNoValue(w, t, "pbNoMoreData");
    return r;
  };
  auto after = [&](uintptr_t w, uintptr_t t) {
    QxResult r = logrec_WriteHandle(w, t, kHandleName, object);
    if (!failed(r)) r = logrec_WriteEvent(w, t, "pEvent", event);
    if (!failed(r)) r = logrec_WriteEnumPtr(w, t, "peFinished", finished);
    if (!failed(r)) r = logrec_WriteEnumPtr(w, t, "pbNoMoreData", noMoreData);
    return r;
  };
  // Four records: the handle and three outputs. With false, a nonzero source result ends the log
  // at the written end record, as the outputs may not have been filled in.
  return logged(object, "AudioSourceLogDecorator_Advance", 4, false, before,
                [&] { return kAudioPass.Advance(object, event, finished, noMoreData); }, after);
}

QxResult StartLogging(void* object, const void* logger, uint32_t version) {
  // The version is tested before the logger, and both before any field changes, so a refused call
  // leaves running logging as it was.
  if (version != kLogControlVersion) return qx::result(kErrVersion);
  if (!logger) return qx::result(kErrNullLogger);
  AudioSourceLogDecorator* s = self(object);
  // An interface pointer leads to both the method table and the object behind it; the method needs
  // the object, not the interface pointer.
  const LoggerIface* table = ooc::interfaceTable<LoggerIface>(logger);
  s->destination = table->GetDestination(ooc::interfaceObject<LoggerIface>(logger));
  s->logger = logger;
  // Switched on last, once the destination that logged reads is in place.
  s->logging = 1;
  return 0;
}

QxResult StopLogging(void* object) {
  // The destination keeps its old words, which are not read while logging is 0. Stopping twice
  // does no harm.
  self(object)->logging = 0;
  self(object)->logger = nullptr;
  return 0;
}

}  // namespace

extern "C" {

// Only the five logged methods differ from the pass-through table; the data interface is passed
// through whole. The log table comes last, so the members before it keep the base class record's
// layout.
constexpr AudioSourceLogDecoratorClass AudioSourceLogDecorator_Class = {
    {sizeof(AudioSourceLogDecorator), &AudioSourceDecorator_Class.desc, "AudioSourceLogDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(AudioSourceLogDecorator_GetInterface),
    {Start, Break, SupplyData, NoMoreData, Advance, kAudioPass.IsStopped, kAudioPass.GetFrameBytes,
     kAudioPass.GetParams, kAudioPass.SetParams, kAudioPass.Control, offsetof(AudioSourceDecorator, audioIface)},
    kAsDataPass,
    {StartLogging, StopLogging, offsetof(AudioSourceLogDecorator, logIface)}};

const ClassDescriptor* AudioSourceLogDecorator_GetClass(void) { return &AudioSourceLogDecorator_Class.desc; }

QxResult AudioSourceLogDecorator_Con(void* object, void* inner) {
  const QxResult r = AudioSourceDecorator_Con(object, inner);
  if (r != 0) return r;
  AudioSourceLogDecorator* s = self(object);
  // The class record starts like the base's, with the log table after.
  fedeco::useClass(&s->base, reinterpret_cast<const AudioSourceDecoratorClass*>(&AudioSourceLogDecorator_Class));
  // useClass knows only the base's interface fields, so the added one is set here.
  s->logIface = &AudioSourceLogDecorator_Class.log;
  s->logging = 0;
  s->logger = nullptr;
  s->destination = LogDestination{0, 0};
  return 0;
}

void* AudioSourceLogDecorator_GetInterface(void* object, uint32_t id) {
  // The interface pointer is the address of the field that holds the table, not the table itself.
  // Other ids go to the base decorator.
  if (id == kLogControlInterfaceId) return &self(object)->logIface;
  return AudioSourceDecorator_GetInterface(object, id);
}

QxResult logrec_WriteEvent(uintptr_t writer, uintptr_t target, const char* name, const FxEvent* event) {
  if (!event) return logrec_WriteNull(writer, target, name);
  // Pieces in order, as every record: the name's length and characters,
  // the type, the flag word and the position; the first refusal ends it.
  const uint32_t length = uint32_t(std::strlen(name));
  // After the name, these follow in this order. For the name "pEvent" the record is 4 bytes of
  // length, 6 characters and 12 bytes of words, 22 in all.
  const uint32_t words[] = {kLogEvent, event->flags, event->position};
  QxResult r = logrec_WriteBytes(writer, target, &length, sizeof length);
  // An empty name is written as its length 0 alone, with no zero-byte write.
  if (!failed(r) && length > 0) r = logrec_WriteBytes(writer, target, name, length);
  for (uint32_t word : words) {
    if (failed(r)) break;
    r = logrec_WriteBytes(writer, target, &word, sizeof word);
  }
  return r;
}

}  // extern "C"
