// FxObject: construction, set-up over the language data, the class and its
// interfaces, connecting consumers, the level queries and Term.
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

using fx::self;

// Builds the front-end object around an embedded module graph and exposes it through four
// interface pointers. FxObject_Con clears the fields and installs the class tables, then
// FxObject_Init creates the graph, lets the modules fill the parameter blocks, attaches the
// language data and allocates the output buffer. Most later calls either read a field or post an
// event into the graph. Init can stop half way, so FxObject_Term goes by graphBuilt, langData and
// outputBuffer to release just what exists.
enum : uint32_t { kLanguageDataBlockType = 16 };

QxResult GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

int IsKindOf(void* object, uint32_t code) { return ooc::isKindOf<kTypeFrontEnd, AsrObject_IsKindOf>(object, code); }

#if !QX_EDITION_CE5
void* GetInterface(void* object, uint32_t id) {
  FxObject* s = self(object);
  switch (id) {
    // An interface is the address of a pointer field inside the object, so it is valid only as
    // long as the object. Ids not listed go to the base class.
    case kFxIfaceFx: return &s->fxIface;
    case kFxIfaceDataSink: return &s->sinkIface;
    case kFxIfaceDataSource: return &s->sourceIface;
    case kFxIfaceFxJumpback: return &s->jumpbackIface;
    default: return AsrObject_GetInterface(object, id);
  }
}
#endif

// Connecting: the consumer object's interface of `id`, kept in *field, then
// its AttachSource with this object.
QxResult connect(FxObject* s, void* consumer, uint32_t id, void** field) {
  void* iface = consumer ? ooc::interfaceOf(consumer, id) : nullptr;
  // A null consumer and one without the interface give the same error, and an existing connection
  // in the field is left as it was.
  if (!iface) return qx::result(fx::kErrNoInterface);
  *field = iface;
  const fx::Consumer c = fx::consumerOf(iface, id);
  return c.m->AttachSource(c.object, s);
}

QxResult disconnect(FxObject* s, void** field, uint32_t id) {
  // The field is emptied before DetachSource is called, so the object already counts as
  // unconnected during that call. Disconnecting when nothing is connected succeeds.
  void* iface = *field;
  *field = nullptr;
  if (!iface) return 0;
  const fx::Consumer c = fx::consumerOf(iface, id);
  return c.m->DetachSource(c.object, s);
}

QxResult ConnectJumpback(void* object, void* buffer) {
  // Jump-back buffer and direct sink have separate fields and may both be set; fx::consumer then
  // prefers the buffer.
  return connect(self(object), buffer, kFxIfaceJumpbackBuf, &self(object)->jumpback);
}
QxResult DisconnectJumpback(void* object) {
  return disconnect(self(object), &self(object)->jumpback, kFxIfaceJumpbackBuf);
}
QxResult ConnectSink(void* object, void* sink) {
  return connect(self(object), sink, kFxIfaceDataSink, &self(object)->directSink);
}
QxResult DisconnectSink(void* object) { return disconnect(self(object), &self(object)->directSink, kFxIfaceDataSink); }

QxResult AttachSource(void* object, void* source) {
  self(object)->sourceAttached = 1;
  self(object)->source = source;
  return 0;
}
QxResult DetachSource(void* object, void*) {
  self(object)->sourceAttached = 0;
  self(object)->source = nullptr;
  return 0;
}
QxResult GetFrameFormat(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame) {
  if (bytesPerFrame) *bytesPerFrame = self(object)->inputFrameBytes;
  if (samplesPerFrame) *samplesPerFrame = self(object)->samplesPerFrame;
  return 0;
}

QxResult Reset(void* object) { return fx::post(self(object), kFeEventReset); }

// A level of the spectrum or noise module: a signed 16-bit value.
QxResult level(FxObject* s, uint8_t event, int32_t* out) {
  int16_t value = 0;
  // The module writes through the address of a local, so the answer has to be there when post
  // returns.
  const QxResult r = fx::post(s, event, reinterpret_cast<TosArg>(&value));
  // On failure the caller's value stays untouched. A negative level keeps its sign when widened to
  // 32 bits.
  if (r == 0 && out) *out = value;
  return r;
}
QxResult GetLevel(void* object, int32_t* out) { return level(self(object), kFeEventGetLevel, out); }
QxResult GetNoiseLevel(void* object, int32_t* out) { return level(self(object), kFeEventGetNoiseLevel, out); }
QxResult GetSignalStatus(void* object, uint32_t* status) {
  if (status) *status = self(object)->signalStatus;
  return 0;
}
QxResult GetLevelEventValue(void* object, uint16_t* value) {
  if (value) *value = self(object)->levelValue;
  return 0;
}
QxResult SetLevelEstimate(void* object, uint32_t value) {
  return fx::post(self(object), kFeEventSetLevelEstimate, value);
}
#if !QX_EDITION_CE5
// The language tag has no place in the CE 5 edition's Fx interface.
const uint8_t* GetLanguageTag(void* object) {
  const LangData* ld = self(object)->langData;
  // There is no tag before language data is attached or after it is closed.
  return ld ? ld->slots.languageBlock(ld) : nullptr;
}
#endif

// Owner callbacks of the graph.
uint8_t stateChanged(TosSystem*, uint16_t) { return 0; }
// The graph may have just one queue into the owner and one out of it, as the object has a single
// port record for each direction.
int ownerPortCheck(TosSystem*, unsigned inputs, unsigned outputs) { return inputs == 1 && outputs == 1 ? 0 : 1; }
int ownerAsReader(TosSystem* system, TosQueue* queue, uint16_t slot) {
  FxObject* s = fx::ofSystem(system);
  // A second queue is refused, since it would overwrite the port already recorded.
  if (s->ownerInput.queue) return 1;
  s->ownerInput.queue = queue;
  s->ownerInput.in.readerSlot = slot;
  // This copies the width at connection time; FxObject_Init later reads the queue itself for the
  // final width.
  s->ownerInput.in.frameBytes = queue->frameBytes;
  return 0;
}
int ownerAsWriter(TosSystem* system, TosQueue* queue) {
  FxObject* s = fx::ofSystem(system);
  if (s->ownerOutput.queue) return 1;
  s->ownerOutput.queue = queue;
  s->ownerOutput.out.frameBytes = queue->frameBytes;
  return 0;
}
void freeTables(HeapHandle, const TosStateTables*) {}

// Step 7 of the set-up: the language data reaches the modules.
QxResult attachLanguageData(FxObject* s, const void* block, uint32_t bytes) {
  s->langData = langdata_Open(ooc::heapOf(s), block, bytes);
  if (!s->langData) return qx::result(fx::kErrOutOfMemory);
  const LangDataSlots& ld = s->langData->slots;
  QxResult r = 0;
  const uint32_t shift = ld.frameShift(s->langData);
  if (ld.sampleRate(s->langData) != kFxSampleRate) {
    r = qx::result(fx::kErrSampleRate);
  } else if (shift == 0 || 2 * shift > 0xFFFF) {
    // The frame size in bytes is kept in 16 bits. A shift of 32767 samples gives 65534 bytes and
    // fits, while 32768 would give 65536 and be stored as 0.
    r = qx::result(fx::kErrNotLanguageData);
  } else {
    FxObject_RateHook();
    s->samplesPerFrame = static_cast<uint16_t>(shift);
    // Samples are 16 bits wide, so a shift of 160 makes 320-byte input frames.
    s->inputFrameBytes = static_cast<uint16_t>(2 * shift);
    // The owner's port and the audio queue must agree on the new frame size before any audio is
    // written.
    s->ownerOutput.out.frameBytes = s->inputFrameBytes;
    tos_QueueReset(tos_GetQueue(&s->graph, kFeQueueAudio), s->inputFrameBytes);
    // Optional modules are created before the data is announced, so that they receive the
    // announcement too.
    if (ld.frontEndOption(s->langData)) r = fx::post(s, kFeEventCreateOptional);
    if (r == 0) r = fx::post(s, kFeEventDataAttached, reinterpret_cast<TosArg>(s->langData), s->samplesPerFrame);
  }
  if (r != 0) {
    // On failure the data is closed here and the pointer cleared, which keeps FxObject_Term from
    // closing it a second time.
    langdata_Close(ooc::heapOf(s), s->langData);
    s->langData = nullptr;
  }
  return r;
}

#if QX_EDITION_CE5
// The set-up of the class: getters 2 (Fx), 13 (DataSink), 14 (DataSource)
// and 16 (FxJumpback), and the four tables in the order of the fields.
void initClass(void* object) {
  // This edition fills its class table at run time, where the other has a constant one. Each
  // interface gets its methods and the offset of its pointer field in the object.
  FxObjectClass& c = FxObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(FxObject), "FxObject", FxObject_Term);
  OocGetterFn* g = c.asr.api.api.getters;
  // Getter positions count from 1 and the array from 0, hence the subtraction.
  g[ooc5::kFxPosition - 1] = ooc5::fieldAt<offsetof(FxObject, fxIface)>;
  g[ooc5::kDataSinkPosition - 1] = ooc5::fieldAt<offsetof(FxObject, sinkIface)>;
  g[ooc5::kDataSourcePosition - 1] = ooc5::fieldAt<offsetof(FxObject, sourceIface)>;
  g[ooc5::kFxJumpbackPosition - 1] = ooc5::fieldAt<offsetof(FxObject, jumpbackIface)>;
  c.asr.asr.base.GetStatus = GetStatus;
  c.asr.asr.base.IsKindOf = IsKindOf;
  FxIface& f = c.own.fx;
  ooc5::setOffset(f, offsetof(FxObject, fxIface));
  f.Reset = Reset;
  f.GetLevel = GetLevel;
  f.GetNoiseLevel = GetNoiseLevel;
  f.GetParams = fx::GetParams;
  f.GetSignalStatus = GetSignalStatus;
  f.GetLevelEventValue = GetLevelEventValue;
  f.SetLevelEstimate = SetLevelEstimate;
  f.RestoreState = fx::RestoreState;
  f.SaveState = fx::SaveState;
  f.SetParams = fx::SetParams;
  DataSinkIface& k = c.own.sink;
  ooc5::setOffset(k, offsetof(FxObject, sinkIface));
  // The initialiser goes by position, so the order must match this edition's method table. It
  // differs from the other edition's, where Start comes first and SetTiming has a slot.
  k.sink = {fx::ProcessData, fx::Stop, GetFrameFormat, AttachSource, DetachSource, fx::SetFrameOffset, fx::Start,
            fx::Notify};
  ooc5::setOffset(c.own.jumpback, offsetof(FxObject, jumpbackIface));
  c.own.jumpback.Disconnect = DisconnectJumpback;
  c.own.jumpback.Connect = ConnectJumpback;
  ooc5::setOffset(c.own.source, offsetof(FxObject, sourceIface));
  c.own.source.Disconnect = DisconnectSink;
  c.own.source.Connect = ConnectSink;
}

void installClass(FxObject* s) {
  ooc5::installClass(s, &FxObject_Class, initClass);
  // The interface pointers are set for each object, and each must point to the table whose offset
  // names that same field.
  s->asr.baseIface = &FxObject_Class.asr.asr.base;
  s->fxIface = &FxObject_Class.own.fx;
  s->sinkIface = &FxObject_Class.own.sink;
  s->jumpbackIface = &FxObject_Class.own.jumpback;
  s->sourceIface = &FxObject_Class.own.source;
}
#else
// Must run after FxObject_Con clears the object's own fields, because four of these pointers lie
// in the cleared range.
void installClass(FxObject* s) {
  ooc::setClass(s, &FxObject_Class);
  s->asr.baseIface = &FxObject_Class.base;
  s->fxIface = &FxObject_Class.fx;
  s->sinkIface = &FxObject_Class.sink;
  s->jumpbackIface = &FxObject_Class.jumpback;
  s->sourceIface = &FxObject_Class.source;
}
#endif

}  // namespace

extern "C" {

#if QX_EDITION_CE5
FxObjectClass FxObject_Class;

const ClassDescriptor* FxObject_GetClass(void) { return &FxObject_Class.asr.api.object; }
#else
// The entries go by position. The interface tables from AsrObject_GetInfo on end with the offset
// of their pointer field, which has to be the field installClass points at that table.
constexpr FxObjectClass FxObject_Class = {
    {sizeof(FxObject), &AsrObject_Class.desc, "FxObject"},
    ooc::heapSlotsWithTerm(FxObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GetInterface},
    {AsrObject_GetInfo, GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, IsKindOf,
     offsetof(AsrObject, baseIface)},
    {fx::RestoreState, Reset, GetLevel, GetNoiseLevel, GetSignalStatus, GetLevelEventValue, SetLevelEstimate,
     fx::GetParams, fx::SetParams, fx::SaveState, GetLanguageTag, offsetof(FxObject, fxIface)},
    {{fx::Start, fx::ProcessData, fx::Stop, fx::SetFrameOffset, fx::SetTiming, AttachSource, DetachSource, fx::Notify,
      GetFrameFormat},
     offsetof(FxObject, sinkIface)},
    {ConnectJumpback, DisconnectJumpback, offsetof(FxObject, jumpbackIface)},
    {ConnectSink, DisconnectSink, offsetof(FxObject, sourceIface)}};

const ClassDescriptor* FxObject_GetClass(void) { return &FxObject_Class.desc; }
#endif

QxResult FxObject_Con(void* object, void* factory, ResourceHandle resource, uint32_t a, uint32_t b,
                      const LngObject* language) {
  // The base part comes first; if it fails, none of this class's fields have been touched.
  QxResult r = AsrObject_Con(object, factory, resource);
  if (r != 0) return r;
  FxObject* s = self(object);
  // The fields before fxIface belong to the base class and were just set up, so clearing starts
  // behind them. The zeros also tell FxObject_Term that no graph or buffer exists yet.
  constexpr size_t kOwnFields = offsetof(FxObject, fxIface);
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(FxObject) - kOwnFields);
  installClass(s);
  s->owner = s;
  s->eventContext = {&s->graph, kTosOwnerId};
  // A ratio of 1 to 1 leaves positions in plain samples and keeps the divisor from being zero.
  s->timingMultiplier = s->timingDivisor = 1;
  // No timeout applies until one is set.
  s->silenceTimeoutFrames = s->speechTimeoutFrames = s->trailingTimeoutFrames = 0xFFFFFFFF;
  // Differs from the statuses 0 to 4 that fx::action sets, so it shows that no signal event has
  // changed it yet.
  s->signalStatus = 0xFFFFFFFF;
  if (!language) return qx::result(fx::kErrNoData);
  // The rate code is in samples per millisecond: a shift of 160 at code 16 is 10 ms. A zero code
  // skips the division and is then refused by FxObject_Init.
  s->frameMilliseconds = language->rateCode ? language->frameShift / language->rateCode : 0;
  return FxObject_Init(object, a, b, language->rateCode, language->frontEndData, language->frontEndSize);
}

const TosPtrParamRow* FxObject_GetPointerRows(void) {
  const TosParamRow* primary = nullptr;
  const TosPtrParamRow* secondary = nullptr;
  return fe_GetParamSet(16, &primary, &secondary) == 0 ? secondary : nullptr;
}

// Does nothing itself; attachLanguageData calls it once the sample rate and frame shift are
// accepted.
void FxObject_RateHook(void) {}

QxResult FxObject_Init(void* object, uint32_t a, uint32_t b, uint32_t rateCode, const void* block, uint32_t bytes) {
  FxObject* s = self(object);
  // Just one combination of arguments is supported, and it is checked before anything is acquired.
  if (a != 0 || b != 6 || rateCode != 16) return qx::result(fx::kErrArguments);
  if (!block || bytes == 0) return qx::result(fx::kErrNoData);
  const TosParamRow* primary = nullptr;
  const TosPtrParamRow* secondary = nullptr;
  QxResult r = fe_GetParamSet(rateCode, &primary, &secondary);
  if (r != 0) return qx::result(r);
  s->sampleRate = kFxSampleRate;
  s->callbacks = TosCallbacks{&fe_ModuleFactory, &stateChanged, &ownerPortCheck, &ownerAsReader, &ownerAsWriter,
                              nullptr, nullptr};
  if (tos_SystemInit(&s->graph, ooc::heapOf(s), &s->callbacks, primary, secondary, fe_ModuleTable, fe_QueueTable,
                     fe_ConnectionTable, &fe_GetStateTables, &freeTables, &fx::action, 0, kFeStateNoData) != 0) {
    // graphBuilt is still 0 here, so FxObject_Term will not release the parameter set; it has to
    // be done on the spot.
    fe_ReleaseParamSet(rateCode);
    return qx::result(s->graph.outOfMemory ? fx::kErrOutOfMemory : fx::kErrInternal);
  }
  // From here on a failure simply returns, and FxObject_Term releases the graph and the parameter
  // set.
  s->graphBuilt = 1;
  // The modules get the addresses of blocks inside the object, so these must stay in place while
  // the events run.
  r = fx::post(s, kFeEventFillLevelBlock, reinterpret_cast<TosArg>(s->levelBlock));
  if (r == 0) r = fx::post(s, kFeEventFillEndPointerBlock, reinterpret_cast<TosArg>(&s->endPointer));
  if (r == 0) r = fx::post(s, kFeEventFillNoiseBlock, reinterpret_cast<TosArg>(s->noiseBlock));
  if (r != 0) return r;
  uint32_t type = 0;
  // At most the available bytes are copied, so a block shorter than four bytes is not read past
  // its end; the next test then refuses it.
  std::memcpy(&type, block, bytes < sizeof type ? bytes : sizeof type);
  if (bytes < sizeof type || type != kLanguageDataBlockType) return qx::result(fx::kErrNotLanguageData);
  r = attachLanguageData(s, block, bytes);
  // These two blocks are asked for only after the language data has reached the modules, unlike
  // the three above.
  if (r == 0) r = fx::post(s, kFeEventFillAssemblyBlock, reinterpret_cast<TosArg>(&s->assemblyBlock));
  if (r == 0) r = fx::post(s, kFeEventFillWarpBlock, reinterpret_cast<TosArg>(&s->warpBlock));
  if (r != 0) return r;
  // Read after the data is attached, since a module may resize its output queue then, as the
  // projection does when the matrix has a different row count.
  s->outputBufferBytes = s->ownerInput.queue->frameBytes;
  // At least one byte is requested, so a null result can be taken as lack of memory.
  s->outputBuffer = static_cast<uint8_t*>(heap_Calloc(ooc::heapOf(s), 1, s->outputBufferBytes ? s->outputBufferBytes : 1));
  if (!s->outputBuffer) return qx::result(fx::kErrOutOfMemory);
  s->state = kFxStopped;
  // Measured last, when the graph, data and buffer are all in place. A size of 0 means it could
  // not be found and does not fail the set-up.
  s->stateImageBytes = fx::stateImageSize(s);
  return 0;
}

QxResult FxObject_Term(void* object) {
  FxObject* s = self(object);
  if (s->graphBuilt) {
    // Only a started or running object is flushed, and that needs the graph, so it comes before
    // the graph is taken down.
    if (s->state == kFxStarted || s->state == kFxRunning) fx::flush(s);
    if (s->langData) {
      langdata_Close(ooc::heapOf(s), s->langData);
      s->langData = nullptr;
      fx::post(s, kFeEventDataReleased);
    }
    // Balances the fe_GetParamSet call in FxObject_Init, which accepts no other rate code than 16.
    fe_ReleaseParamSet(16);
    tos_SystemTerm(&s->graph);
    s->graphBuilt = 0;
  }
  if (s->outputBuffer) heap_Free(ooc::heapOf(s), s->outputBuffer);
  s->outputBuffer = nullptr;
  // The base class goes last because the steps above still use the object's heap.
  return AsrObject_Term(object);
}

}  // extern "C"
