// AudioSourceErrorDecorator: the audio source's calling order (connect,
// start, supply data and advance until the data is used up, end of input,
// advance until a finish code, disconnect only while stopped) and its
// pointer arguments, checked before a call reaches the source.
#include "recognizer/framework/decorator_checks.h"
#include "recognizer/framework/decorator_states.h"
#include "recognizer/frontend/decorators/fe_decorator_tables.h"

namespace {

using fedeco::kAsDataPass;
using fedeco::kAudioPass;
using ooc::allowedIn;
using ooc::readable;
using ooc::states;
using ooc::writable;

// Guards an audio source with a state word: each method tests the state or its arguments, or both,
// and then forwards through the pass-through tables to the inner object. Connect, Start and
// SupplyData move the state up one step at a time; Advance moves it back to waiting or stopped,
// Break to stopped and Disconnect to not connected. The state follows the inner object's result,
// so a call that the source refuses leaves it as it was.
enum : uint32_t { kNotConnected = 0, kStopped = 1, kWaiting = 2, kSupplied = 3 };
constexpr uint32_t kErrZeroCount = 0x80002007;

AudioSourceErrorDecorator* self(void* object) { return static_cast<AudioSourceErrorDecorator*>(object); }

// The inner object's result of a checked call; on success the state moves
// to `next`.
QxResult moveOn(void* object, QxResult r, uint32_t next) {
  // Compared with 0 exactly, so any other result keeps the state, whether or not it is marked as a
  // failure.
  if (r == 0) self(object)->state = next;
  return r;
}

QxResult Connect(void* object, void* sink) {
  // The state is tested before the pointer, so a second Connect with a bad sink reports the wrong
  // state.
  if (!allowedIn(states({kNotConnected}), self(object)->state)) return ooc::wrongState();
  QxResult r = readable(sink, ooc::kObjectHeaderBytes);
  if (r != 0) return r;
  // The inner call is an argument here and has therefore finished before moveOn looks at its
  // result.
  return moveOn(object, kAsDataPass.Connect(object, sink), kStopped);
}

QxResult Disconnect(void* object) {
  // A started source must first finish or be broken off, either of which brings it back to
  // stopped.
  if (self(object)->state != kStopped) return ooc::wrongState();
  return moveOn(object, kAsDataPass.Disconnect(object), kNotConnected);
}

QxResult Start(void* object) {
  if (self(object)->state != kStopped) return ooc::wrongState();
  return moveOn(object, kAudioPass.Start(object), kWaiting);
}

QxResult SupplyData(void* object, const void* buffer, uint32_t bytes) {
  // One buffer at a time: after a successful supply the state is 3, and a second one is refused
  // until Advance reports the data used up.
  if (self(object)->state != kWaiting) return ooc::wrongState();
  QxResult r = readable(buffer, bytes);
  if (r != 0) return r;
  return moveOn(object, kAudioPass.SupplyData(object, buffer, bytes), kSupplied);
}

QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData) {
  AudioSourceErrorDecorator* s = self(object);
  // Waiting is allowed too, because NoMoreData leaves the state alone and the source must still be
  // advanced to its finish code after it.
  if (!allowedIn(states({kWaiting, kSupplied}), s->state)) return ooc::wrongState();
  QxResult r = writable(event, sizeof *event);
  if (r == 0) r = writable(finished, sizeof *finished);
  // The outputs are tested before the call because this method itself reads two of them
  // afterwards.
  if (r == 0) r = writable(noMoreData, sizeof *noMoreData);
  if (r == 0) r = kAudioPass.Advance(object, event, finished, noMoreData);
  if (r != 0) return r;
  if (*noMoreData == 1) s->state = kWaiting;
  // Tested last so that finishing wins: if the data runs out in the same call that finishes, the
  // state goes to 2 and then to 1.
  if (*finished != 0) s->state = kStopped;
  return 0;
}

QxResult NoMoreData(void* object) {
  // Forwarded without a state change: the stream goes on until Advance finishes it or Break ends
  // it.
  if (!allowedIn(states({kWaiting, kSupplied}), self(object)->state)) return ooc::wrongState();
  return kAudioPass.NoMoreData(object);
}

QxResult Break(void* object) {
  if (!allowedIn(states({kWaiting, kSupplied}), self(object)->state)) return ooc::wrongState();
  return moveOn(object, kAudioPass.Break(object), kStopped);
}

QxResult Control(void* object, const AsControl* control) {
  if (!allowedIn(states({kWaiting, kSupplied}), self(object)->state)) return ooc::wrongState();
  const QxResult r = readable(control, sizeof *control);
  return r != 0 ? r : kAudioPass.Control(object, control);
}

QxResult GetFrameBytes(void* object, uint32_t* bytes) {
  // Refused only before Connect; the other three states all pass.
  if (!allowedIn(states({kStopped, kWaiting, kSupplied}), self(object)->state)) return ooc::wrongState();
  return kAudioPass.GetFrameBytes(object, bytes);
}

QxResult IsStopped(void* object, uint32_t* stopped) {
  // No state test: the question may be asked at any time, even before Connect.
  const QxResult r = writable(stopped, sizeof *stopped);
  return r != 0 ? r : kAudioPass.IsStopped(object, stopped);
}

QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  // Parameters can be read or set only while no stream runs, that is in states 0 and 1.
  if (!allowedIn(states({kNotConnected, kStopped}), self(object)->state)) return ooc::wrongState();
  if (count == 0) return qx::result(kErrZeroCount);
  // The array must be readable and writable, where SetParams needs it readable only. The count is
  // widened before the multiplication, so the product is formed in size_t.
  const QxResult r = ooc::readWritable(pairs, size_t(count) * sizeof *pairs);
  return r != 0 ? r : kAudioPass.GetParams(object, pairs, count);
}

QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  if (!allowedIn(states({kNotConnected, kStopped}), self(object)->state)) return ooc::wrongState();
  if (count == 0) return qx::result(kErrZeroCount);
  const QxResult r = readable(pairs, size_t(count) * sizeof *pairs);
  return r != 0 ? r : kAudioPass.SetParams(object, pairs, count);
}

}  // namespace

extern "C" {

// All methods of both interfaces are replaced by the checked ones above. The offsets are those of
// the base decorator's fields, which hold the interface pointers; GetInterface is inherited for
// the same reason.
constexpr AudioSourceDecoratorClass AudioSourceErrorDecorator_Class = {
    {sizeof(AudioSourceErrorDecorator), &AudioSourceDecorator_Class.desc, "AudioSourceErrorDecorator"},
    ooc::heapSlotsWithTerm(AudioSourceErrorDecorator_Term),
    ooc::decoratorApiSlots(AudioSourceDecorator_GetInterface),
    {Start, Break, SupplyData, NoMoreData, Advance, IsStopped, GetFrameBytes, GetParams, SetParams, Control,
     offsetof(AudioSourceDecorator, audioIface)},
    {Connect, Disconnect, offsetof(AudioSourceDecorator, dataIface)}};

const ClassDescriptor* AudioSourceErrorDecorator_GetClass(void) { return &AudioSourceErrorDecorator_Class.desc; }

QxResult AudioSourceErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = AudioSourceDecorator_Con(object, inner);
  if (r != 0) return r;
  // Must follow the base constructor, so that the interface fields end up at the checked tables
  // and not at the pass-through ones.
  fedeco::useClass(&self(object)->base, &AudioSourceErrorDecorator_Class);
  self(object)->state = kNotConnected;
  return 0;
}

QxResult AudioSourceErrorDecorator_Term(void* object) {
  // Refusing here keeps a connected source alive: nothing is torn down and the state stays, so the
  // caller can disconnect and try again.
  if (self(object)->state != kNotConnected) return ooc::wrongState();
  return Decorator_Term(object);
}

}  // extern "C"
