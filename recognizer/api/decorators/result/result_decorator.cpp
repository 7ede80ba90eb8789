// The pass-through result decorators: ResultDecorator over a Result
// interface, ResGrmDecorator over a grammar result, ResBufDecorator over a
// buffer result.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/result/result_decorator_tables.h"

namespace resdeco {

// Forwards calls on a result object to one interface of an inner object, with no checks of its
// own. A constructor fetches that interface from the inner object and keeps it, then useClass
// installs the class and points the interface field at its table, whose entries call through the
// kept pointer. ResultDecorator is a bare heap object without GetInterface. The other two are API
// objects that answer for their own interface and leave other ids to Decorator.
void useClass(ResultDecorator* d, const ResultDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->resultIface = &cls->result;
}

// Class and interface pointer have to change together, since callers reach the methods through the
// interface field. A subclass constructor calls this again with its own table to replace the
// pass-through entries.
void useClass(ResGrmDecorator* d, const ResGrmDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->resGrmIface = &cls->resGrm;
}

void useClass(ResBufDecorator* d, const ResBufDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->resBufIface = &cls->resBuf;
}

}  // namespace resdeco

extern "C" {

// Derives from HeapObject and uses its plain slots with no Term of its own, as the inner result is
// only borrowed.
constexpr ResultDecoratorClass ResultDecorator_Class = {
    {sizeof(ResultDecorator), &HeapObject_Class.desc, "ResultDecorator"}, ooc::kHeapObjectSlots, resdeco::kResultPass};

constexpr ResGrmDecoratorClass ResGrmDecorator_Class = {
    {sizeof(ResGrmDecorator), &Decorator_Class.desc, "ResGrmDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ResGrmDecorator_GetInterface), resdeco::kResGrmPass};

constexpr ResBufDecoratorClass ResBufDecorator_Class = {
    {sizeof(ResBufDecorator), &Decorator_Class.desc, "ResBufDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ResBufDecorator_GetInterface), resdeco::kResBufPass};

const ClassDescriptor* ResultDecorator_GetClass(void) { return &ResultDecorator_Class.desc; }
const ClassDescriptor* ResGrmDecorator_GetClass(void) { return &ResGrmDecorator_Class.desc; }
const ClassDescriptor* ResBufDecorator_GetClass(void) { return &ResBufDecorator_Class.desc; }

QxResult ResultDecorator_Con(void* object, void* inner) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  auto* d = static_cast<ResultDecorator*>(object);
  resdeco::useClass(d, &ResultDecorator_Class);
  // A null inner object is accepted and leaves innerResult null while construction still succeeds.
  d->innerResult = inner ? ooc::apiSlots(inner).GetInterface(inner, kResultInterfaceId) : nullptr;
  return 0;
}

QxResult ResGrmDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<ResGrmDecorator*>(object);
  static constexpr uint32_t ids[] = {kResGrmInterfaceId};
  // ids and kept are parallel arrays, and the final 1 is their common length. Another interface
  // needs an entry in both and a larger count.
  void** kept[] = {&d->innerResGrm};
  const QxResult r = apideco::wrap(object, inner, ids, kept, 1);
  // The class is installed only if wrapping succeeded, so after a failure resGrmIface is not set
  // here.
  if (r == 0) resdeco::useClass(d, &ResGrmDecorator_Class);
  return r;
}

QxResult ResBufDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<ResBufDecorator*>(object);
  static constexpr uint32_t ids[] = {kResBufInterfaceId};
  void** kept[] = {&d->innerResBuf};
  const QxResult r = apideco::wrap(object, inner, ids, kept, 1);
  if (r == 0) resdeco::useClass(d, &ResBufDecorator_Class);
  return r;
}

void* ResGrmDecorator_GetInterface(void* object, uint32_t id) {
  // The address of the field is returned, not the table pointer in it. That address lies inside
  // the object, and the offset stored in the table tells where.
  if (id == kResGrmInterfaceId) return &static_cast<ResGrmDecorator*>(object)->resGrmIface;
  return Decorator_GetInterface(object, id);
}

void* ResBufDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kResBufInterfaceId) return &static_cast<ResBufDecorator*>(object)->resBufIface;
  return Decorator_GetInterface(object, id);
}

}  // extern "C"
