// RecDecorator: every call of the recognizer's interfaces passed on.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/rec/rec_decorator_tables.h"

namespace recdeco {

QxResult contextBlobV(void* object, uint32_t, uint32_t, void*, uint32_t*) {
  return QxResult(OOC_Abstract(object));
}

// Object class and interface tables have to change together: calls made through an interface
// pointer go by these three fields, not by the class. The pointers lead into cls itself, so cls
// must outlive the decorator.
void useClass(RecDecorator* d, const RecDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->recIface = &cls->rec;
  d->sinkIface = &cls->sink;
  d->notifyIface = &cls->notify;
}

}  // namespace recdeco

using recdeco::D;

extern "C" {

constexpr RecDecoratorClass RecDecorator_Class = {{sizeof(RecDecorator), &Decorator_Class.desc, "RecDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(RecDecorator_GetInterface),
                                                  recdeco::kRecPass,
                                                  recdeco::kSinkPass,
                                                  recdeco::kNotifyPass};

const ClassDescriptor* RecDecorator_GetClass(void) { return &RecDecorator_Class.desc; }

QxResult RecDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<D*>(object);
  static constexpr uint32_t ids[] = {kRecInterfaceId, kDataSinkInterfaceId, kRecNotifyInterfaceId};
  // Runs parallel to ids: the inner object's interface for ids[i] belongs in *kept[i], so a new
  // interface needs an entry at the same place in both and a higher count.
  void** kept[] = {&d->innerRec, &d->innerSink, &d->innerNotify};
  const QxResult r = apideco::wrap(object, inner, ids, kept, 3);
  if (r == 0) recdeco::useClass(d, &RecDecorator_Class);
  return r;
}

// Answers the address of the field inside the decorator, not the table it points to, which is why
// each table carries the field's offset. Other ids are left to the base decorator.
void* RecDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<D*>(object);
  switch (id) {
    case kRecInterfaceId: return &d->recIface;
    case kDataSinkInterfaceId: return &d->sinkIface;
    case kRecNotifyInterfaceId: return &d->notifyIface;
    default: return Decorator_GetInterface(object, id);
  }
}

}  // extern "C"
