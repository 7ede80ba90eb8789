// JumpbackBufErrorDecorator: the jump-back buffer's calling order (a source
// attached and a sink connected before Start, frames and jumps only while
// started, parameters only while stopped), checked before a call reaches
// the buffer.
#include "recognizer/framework/decorator_checks.h"
#include "recognizer/framework/decorator_states.h"
#include "recognizer/frontend/decorators/fe_decorator_tables.h"

namespace {

using fedeco::kJbBufferPass;
using fedeco::kJbCtlPass;
using fedeco::kJbDataPass;
using ooc::allowedIn;
using ooc::states;

// Sink and source may come in either order, by 0, 1, 3 or by 0, 2, 3. Running leads from 3 to 4
// and back.
enum : uint32_t { kNothing = 0, kSink = 1, kSource = 2, kConnected = 3, kStarted = 4 };
constexpr uint32_t kBeforeStart = ooc::states({kNothing, kSink, kSource, kConnected});
// Serves two refusals: a sink that offers no data sink interface, and a detach that names a source
// other than the attached one.
constexpr uint32_t kErrOther = 0x80002007;

JumpbackBufErrorDecorator* self(void* object) { return static_cast<JumpbackBufErrorDecorator*>(object); }

// Receives the result of a forwarded call and the state to take if it succeeded. Callers work out
// next from the old state in the argument list, before the assignment here, and a failure leaves
// the state alone.
QxResult moveOn(void* object, QxResult r, uint32_t next) {
  if (r == 0) self(object)->state = next;
  return r;
}

QxResult Connect(void* object, void* sink) {
  JumpbackBufErrorDecorator* s = self(object);
  if (!allowedIn(states({kNothing, kSource}), s->state)) return ooc::wrongState();
  // The object header must be readable before the next check goes through it to reach the sink's
  // GetInterface.
  const QxResult r = ooc::readable(sink, ooc::kObjectHeaderBytes);
  if (r != 0) return r;
  if (!ooc::apiSlots(sink).GetInterface(sink, kFxIfaceDataSink)) return qx::result(kErrOther);
  // From 0 the buffer now has its sink alone, giving 1. From 2 the source was there already,
  // giving 3.
  return moveOn(object, kJbDataPass.Connect(object, sink), s->state == kNothing ? kSink : kConnected);
}

QxResult Disconnect(void* object) {
  JumpbackBufErrorDecorator* s = self(object);
  if (!allowedIn(states({kSink, kConnected}), s->state)) return ooc::wrongState();
  // Taking the sink from state 3 leaves the source, state 2; from 1 nothing remains.
  return moveOn(object, kJbDataPass.Disconnect(object), s->state == kConnected ? kSource : kNothing);
}

QxResult AttachSource(void* object, void* source) {
  JumpbackBufErrorDecorator* s = self(object);
  if (!allowedIn(states({kNothing, kSink}), s->state)) return ooc::wrongState();
  const QxResult r = moveOn(object, kJbBufferPass.sink.AttachSource(object, source),
                            s->state == kNothing ? kSource : kConnected);
  // Stored only on success, so that DetachSource can compare against the source really attached.
  if (r == 0) s->source = source;
  return r;
}

QxResult DetachSource(void* object, void* source) {
  JumpbackBufErrorDecorator* s = self(object);
  if (!allowedIn(states({kSource, kConnected}), s->state)) return ooc::wrongState();
  // Another pointer is refused before the buffer hears of it, and the attached source stays
  // recorded.
  if (source != s->source) return qx::result(kErrOther);
  const QxResult r =
      moveOn(object, kJbBufferPass.sink.DetachSource(object, source), s->state == kConnected ? kSink : kNothing);
  if (r == 0) s->source = nullptr;
  return r;
}

QxResult Start(void* object) {
  // Both halves are required, so states 1 and 2 are refused just like 0, and a second Start is
  // refused in 4.
  if (self(object)->state != kConnected) return ooc::wrongState();
  return moveOn(object, kJbBufferPass.sink.Start(object), kStarted);
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* repeat) {
  if (self(object)->state != kStarted) return ooc::wrongState();
  const QxResult r = kJbBufferPass.sink.ProcessData(object, frame, bytes, finished, event, repeat);
  // finished is read only when the call succeeded. A finished run keeps sink and source, so Start
  // can follow without connecting again.
  if (r == 0 && *finished != 0) self(object)->state = kConnected;
  return r;
}

QxResult Stop(void* object) {
  if (self(object)->state != kStarted) return ooc::wrongState();
  // If the buffer fails to stop, the state remains 4, and Stop may be called again.
  return moveOn(object, kJbBufferPass.sink.Stop(object), kConnected);
}

// Checks the state alone; the frame number is judged by the buffer. The decorator stays in the
// started state.
QxResult JumpBack(void* object, uint32_t frame) {
  if (self(object)->state != kStarted) return ooc::wrongState();
  return kJbBufferPass.JumpBack(object, frame);
}

QxResult GetFrameFormat(void* object, uint32_t* bytes, uint32_t* samples) {
  // The format can be asked for only when a source is attached and a sink connected, before or
  // during a run.
  if (!allowedIn(states({kConnected, kStarted}), self(object)->state)) return ooc::wrongState();
  return kJbBufferPass.sink.GetFrameFormat(object, bytes, samples);
}

QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  return kJbCtlPass.GetParams(object, pairs, count);
}

// Parameters may be set in any of the states 0 to 3, even with nothing connected, but not during a
// run. The pairs themselves are left to the buffer.
QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  return kJbCtlPass.SetParams(object, pairs, count);
}

}  // namespace

extern "C" {

// SetFrameOffset, SetTiming, Notify and SetCapacity come from the pass table, so this class
// forwards them in every state. The remaining interface slots go through the state checks above.
constexpr JumpbackBufDecoratorClass JumpbackBufErrorDecorator_Class = {
    {sizeof(JumpbackBufErrorDecorator), &JumpbackBufDecorator_Class.desc, "JumpbackBufErrorDecorator"},
    ooc::heapSlotsWithTerm(JumpbackBufErrorDecorator_Term),
    ooc::decoratorApiSlots(JumpbackBufDecorator_GetInterface),
    {{Start, ProcessData, Stop, kJbBufferPass.sink.SetFrameOffset, kJbBufferPass.sink.SetTiming, AttachSource,
      DetachSource, kJbBufferPass.sink.Notify, GetFrameFormat},
     kJbBufferPass.SetCapacity,
     JumpBack,
     offsetof(JumpbackBufDecorator, bufferIface)},
    {Connect, Disconnect, offsetof(JumpbackBufDecorator, dataIface)},
    {GetParams, SetParams, offsetof(JumpbackBufDecorator, ctlIface)}};

const ClassDescriptor* JumpbackBufErrorDecorator_GetClass(void) { return &JumpbackBufErrorDecorator_Class.desc; }

QxResult JumpbackBufErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = JumpbackBufDecorator_Con(object, inner);
  if (r != 0) return r;
  // Replaces the plain tables that JumpbackBufDecorator_Con has just installed, so the order of
  // the two calls matters.
  fedeco::useClass(&self(object)->base, &JumpbackBufErrorDecorator_Class);
  self(object)->state = kNothing;
  self(object)->source = nullptr;
  return 0;
}

QxResult JumpbackBufErrorDecorator_Term(void* object) {
  // Refuses while a sink or a source is still held. The caller has to disconnect and detach first,
  // and stop a running buffer before that.
  if (self(object)->state != kNothing) return ooc::wrongState();
  return Decorator_Term(object);
}

}  // extern "C"
