// The pass-through context decorators: CtxDecorator over a Ctx interface,
// CtxGrmDecorator over a grammar context, CtxBufDecorator over a buffer
// context.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/context/ctx_decorator_tables.h"

namespace ctxdeco {

// Builds the three decorators and the constant class tables their calls run through. A constructor
// first fetches the inner interface pointers, then useClass points the class and the interface
// words at one class's tables. GetInterface and GetCtx hand out the address of such a word inside
// the decorator, and the table's offset tells where in the object that word lies. The methods then
// forward through the kept inner pointer.
void useClass(CtxDecorator* d, const CtxDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->ctxIface = &cls->ctx;
}

void useClass(CtxGrmDecorator* d, const CtxGrmDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->ctxIface = &cls->ctx;
  d->ctxGrmIface = &cls->ctxGrm;
}

void useClass(CtxBufDecorator* d, const CtxBufDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->ctxBufIface = &cls->ctxBuf;
}

}  // namespace ctxdeco

extern "C" {

constexpr CtxDecoratorClass CtxDecorator_Class = {{sizeof(CtxDecorator), &HeapObject_Class.desc, "CtxDecorator"},
                                                  ooc::kHeapObjectSlots,
                                                  ctxdeco::kCtxPass};

// kCtxPass cannot serve here: it reads CtxDecorator's innerCtx and carries that struct's offset,
// so a Ctx table is made for this layout.
constexpr CtxGrmDecoratorClass CtxGrmDecorator_Class = {
    {sizeof(CtxGrmDecorator), &Decorator_Class.desc, "CtxGrmDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(CtxGrmDecorator_GetInterface),
    ctxdeco::ctxPass<&CtxGrmDecorator::innerCtx>(offsetof(CtxGrmDecorator, ctxIface)),
    ctxdeco::kCtxGrmPass};

constexpr CtxBufDecoratorClass CtxBufDecorator_Class = {
    {sizeof(CtxBufDecorator), &Decorator_Class.desc, "CtxBufDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(CtxBufDecorator_GetInterface),
    ctxdeco::kCtxBufPass};

const ClassDescriptor* CtxDecorator_GetClass(void) { return &CtxDecorator_Class.desc; }
const ClassDescriptor* CtxGrmDecorator_GetClass(void) { return &CtxGrmDecorator_Class.desc; }
const ClassDescriptor* CtxBufDecorator_GetClass(void) { return &CtxBufDecorator_Class.desc; }

QxResult CtxDecorator_Con(void* object, void* inner) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  auto* d = static_cast<CtxDecorator*>(object);
  ctxdeco::useClass(d, &CtxDecorator_Class);
  // A null inner object is accepted; the Ctx methods then answer as for a missing interface.
  d->innerCtx = inner ? ooc::apiSlots(inner).GetInterface(inner, kCtxInterfaceId) : nullptr;
  return 0;
}

const void* CtxDecorator_GetCtx(void* object) { return &static_cast<CtxDecorator*>(object)->ctxIface; }

QxResult CtxGrmDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<CtxGrmDecorator*>(object);
  static constexpr uint32_t ids[] = {kCtxGrmInterfaceId};
  void** kept[] = {&d->innerCtxGrm};
  // Not among the ids that wrap fetches, so it is cleared here and stays null when the inner
  // object has no CtxGrm.
  d->innerCtx = nullptr;
  const QxResult r = apideco::wrap(object, inner, ids, kept, 1);
  if (r != 0) return r;
  ctxdeco::useClass(d, &CtxGrmDecorator_Class);
  // The inner Ctx as the inner grammar context hands it out.
  if (d->innerCtxGrm) {
    const CtxGrmIface& t = *ooc::interfaceTable<CtxGrmIface>(d->innerCtxGrm);
    d->innerCtx = const_cast<void*>(t.GetCtx(ooc::interfaceObject<CtxGrmIface>(d->innerCtxGrm)));
  }
  return 0;
}

QxResult CtxBufDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<CtxBufDecorator*>(object);
  static constexpr uint32_t ids[] = {kCtxBufInterfaceId};
  void** kept[] = {&d->innerCtxBuf};
  const QxResult r = apideco::wrap(object, inner, ids, kept, 1);
  // Only after success; when wrap fails, this class is not installed.
  if (r == 0) ctxdeco::useClass(d, &CtxBufDecorator_Class);
  return r;
}

void* CtxGrmDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<CtxGrmDecorator*>(object);
  switch (id) {
    case kCtxInterfaceId: return &d->ctxIface;
    // Answered by this switch whether or not innerCtxGrm is null; the methods themselves test the
    // kept pointer.
    case kCtxGrmInterfaceId: return &d->ctxGrmIface;
    default: return Decorator_GetInterface(object, id);
  }
}

void* CtxBufDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kCtxBufInterfaceId) return &static_cast<CtxBufDecorator*>(object)->ctxBufIface;
  return Decorator_GetInterface(object, id);
}

}  // extern "C"
