// The three pass-through decorators of the audio path: every method of the
// decorated interfaces calls the same method of the inner object.
#include "recognizer/frontend/decorators/fe_decorator_tables.h"
#include "recognizer/frontend/jumpback/jumpback_buf.h"

namespace fedeco {

// Installs the class and points each interface field at its table inside that class. Derived
// decorators call this again with their own class after the base constructor has run. Interface
// pointers are addresses of these fields, so replacing the tables leaves those addresses
// unchanged.
void useClass(AudioSourceDecorator* d, const AudioSourceDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->audioIface = &cls->audio;
  d->dataIface = &cls->data;
}

void useClass(FxDecorator* d, const FxDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->fxIface = &cls->fx;
  d->sinkIface = &cls->sink;
  d->jumpbackIface = &cls->jumpback;
  d->sourceIface = &cls->source;
}

// The tables live inside the class constant, so the fields stay valid as long as that constant
// does, with nothing to free per object.
void useClass(JumpbackBufDecorator* d, const JumpbackBufDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->bufferIface = &cls->buffer;
  d->dataIface = &cls->data;
  d->ctlIface = &cls->ctl;
}

}  // namespace fedeco

extern "C" {

constexpr AudioSourceDecoratorClass AudioSourceDecorator_Class = {
    {sizeof(AudioSourceDecorator), &Decorator_Class.desc, "AudioSourceDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(AudioSourceDecorator_GetInterface),
    fedeco::kAudioPass,
    fedeco::kAsDataPass};

// The fedeco tables are the forwarding defaults. FxErrorDecorator_Class names this descriptor as
// its parent and replaces some of the slots with checking functions.
constexpr FxDecoratorClass FxDecorator_Class = {
    {sizeof(FxDecorator), &Decorator_Class.desc, "FxDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(FxDecorator_GetInterface),
    fedeco::kFxPass,
    fedeco::kFxSinkPass,
    fedeco::kFxJumpbackPass,
    fedeco::kFxSourcePass};

constexpr JumpbackBufDecoratorClass JumpbackBufDecorator_Class = {
    {sizeof(JumpbackBufDecorator), &Decorator_Class.desc, "JumpbackBufDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(JumpbackBufDecorator_GetInterface),
    fedeco::kJbBufferPass,
    fedeco::kJbDataPass,
    fedeco::kJbCtlPass};

const ClassDescriptor* AudioSourceDecorator_GetClass(void) { return &AudioSourceDecorator_Class.desc; }
const ClassDescriptor* FxDecorator_GetClass(void) { return &FxDecorator_Class.desc; }
const ClassDescriptor* JumpbackBufDecorator_GetClass(void) { return &JumpbackBufDecorator_Class.desc; }

QxResult AudioSourceDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<AudioSourceDecorator*>(object);
  // ids and kept run in parallel: the interface named at one index belongs to the pointer at the
  // same index. An added interface needs an entry in both and a higher count in the decorate call.
  static constexpr uint32_t ids[] = {kAsIfaceAudioSource, kFxIfaceDataSource};
  void** kept[] = {&d->innerAudio, &d->innerData};
  const QxResult r = ooc::decorate(object, inner, ids, kept, 2);
  // The class goes in after the inner interfaces have been obtained, since its forwarding slots
  // depend on them. On failure the result goes back without this class installed.
  if (r == 0) fedeco::useClass(d, &AudioSourceDecorator_Class);
  return r;
}

QxResult FxDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<FxDecorator*>(object);
  static constexpr uint32_t ids[] = {kFxIfaceFx, kFxIfaceDataSink, kFxIfaceFxJumpback, kFxIfaceDataSource};
  void** kept[] = {&d->innerFx, &d->innerSink, &d->innerJumpback, &d->innerSource};
  // The count 4 must match both arrays above, and the field order in kept must follow ids, or
  // calls would reach the wrong inner table.
  const QxResult r = ooc::decorate(object, inner, ids, kept, 4);
  if (r == 0) fedeco::useClass(d, &FxDecorator_Class);
  return r;
}

QxResult JumpbackBufDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<JumpbackBufDecorator*>(object);
  static constexpr uint32_t ids[] = {kFxIfaceJumpbackBuf, kFxIfaceDataSource, kJbIfaceCtl};
  void** kept[] = {&d->innerBuffer, &d->innerData, &d->innerCtl};
  const QxResult r = ooc::decorate(object, inner, ids, kept, 3);
  if (r == 0) fedeco::useClass(d, &JumpbackBufDecorator_Class);
  return r;
}

// Hands out the address of the decorator's own field, not the inner pointer, so calls made through
// the result pass through the decorator first. Other ids go to the base.
void* AudioSourceDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<AudioSourceDecorator*>(object);
  switch (id) {
    case kAsIfaceAudioSource: return &d->audioIface;
    case kFxIfaceDataSource: return &d->dataIface;
    default: return Decorator_GetInterface(object, id);
  }
}

void* FxDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<FxDecorator*>(object);
  switch (id) {
    case kFxIfaceFx: return &d->fxIface;
    case kFxIfaceDataSink: return &d->sinkIface;
    case kFxIfaceFxJumpback: return &d->jumpbackIface;
    case kFxIfaceDataSource: return &d->sourceIface;
    default: return Decorator_GetInterface(object, id);
  }
}

// JumpbackBufErrorDecorator_Class reuses this function unchanged, because its interface fields are
// the ones in the base part and only the tables behind them differ.
void* JumpbackBufDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<JumpbackBufDecorator*>(object);
  switch (id) {
    case kFxIfaceJumpbackBuf: return &d->bufferIface;
    case kFxIfaceDataSource: return &d->dataIface;
    case kJbIfaceCtl: return &d->ctlIface;
    default: return Decorator_GetInterface(object, id);
  }
}

}  // extern "C"
