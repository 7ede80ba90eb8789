// GrmDecorator: every call of the grammar interface passed on.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/grammar/grm_decorator_tables.h"

namespace grmdeco {

// Sets the class and the interface table together, so the object's descriptor and its grammar
// methods come from the same GrmDecoratorClass. A derived constructor calls it again to replace
// the pass-through table with its own.
void useClass(GrmDecorator* d, const GrmDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->grmIface = &cls->grm;
}

}  // namespace grmdeco

extern "C" {

constexpr GrmDecoratorClass GrmDecorator_Class = {{sizeof(GrmDecorator), &Decorator_Class.desc, "GrmDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(GrmDecorator_GetInterface),
                                                  grmdeco::kGrmPass};

const ClassDescriptor* GrmDecorator_GetClass(void) { return &GrmDecorator_Class.desc; }

// ids and kept run in parallel: the interface asked for under ids[0] belongs in innerGrm. The
// class is set only when wrap answers 0; otherwise its word goes back and grmIface is not set
// here.
QxResult GrmDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<GrmDecorator*>(object);
  static constexpr uint32_t ids[] = {kGrmInterfaceId};
  void** kept[] = {&d->innerGrm};
  const QxResult r = apideco::wrap(object, inner, ids, kept, 1);
  if (r == 0) grmdeco::useClass(d, &GrmDecorator_Class);
  return r;
}

// Answers the address of the grmIface field, not the table it points to, which is why the table
// ends with that field's offset.
void* GrmDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kGrmInterfaceId) return &static_cast<GrmDecorator*>(object)->grmIface;
  return Decorator_GetInterface(object, id);
}

}  // extern "C"
