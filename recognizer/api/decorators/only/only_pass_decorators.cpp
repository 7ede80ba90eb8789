// The pass-through decorators of the decorator-only interfaces.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/only/only_decorator_tables.h"

namespace onlydeco {

// Each useClass overload ties one decorator type to a class record: it sets the object's class,
// then points the object's own interface words at the method tables held inside that same record.
// The constructors below reach it through make, which first stores the wrapped object's interfaces
// and installs the class only once that has worked. GetInterface later hands out the address of
// such a word, so the table installed here decides which methods a caller runs.
void useClass(SemResDecorator* d, const SemResDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->semResIface = &cls->semRes;
}
void useClass(ResEditorDecorator* d, const ResEditorDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->resEditorIface = &cls->resEditor;
}
void useClass(ITNDecorator* d, const ITNDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->itnIface = &cls->itn;
}
void useClass(ITNCmpDecorator* d, const ITNCmpDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->itnCmpIface = &cls->itnCmp;
}
// Two interfaces mean two words to set. Both tables must come from the same cls; if sinkIface were
// left out, a caller asking for the data sink would get the address of a word that this class
// never filled.
void useClass(SpaDecorator* d, const SpaDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->spaIface = &cls->spa;
  d->sinkIface = &cls->sink;
}
void useClass(SpellEngDecorator* d, const SpellEngDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->spellEngIface = &cls->spellEng;
}
void useClass(SpellTreeDecorator* d, const SpellTreeDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->spellTreeIface = &cls->spellTree;
}
void useClass(SplitterDecorator* d, const SplitterDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->splitterIface = &cls->splitter;
  d->sinkIface = &cls->sink;
}
// The overload is picked by the static types of both arguments, so a decorator can't be paired
// with the class record of another interface by mistake; such a call doesn't compile.
void useClass(UswDecorator* d, const UswDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->uswIface = &cls->usw;
  d->sinkIface = &cls->sink;
}

}  // namespace onlydeco

namespace {

using namespace onlydeco;

// Wraps the inner object keeping its interfaces of the ids, then the class.
template <class D, class Cls, size_t N>
QxResult make(void* object, void* inner, const uint32_t (&ids)[N], void* D::*const (&fields)[N], const Cls* cls) {
  // The object must already be storage large enough for a D, as nothing is allocated here.
  auto* d = static_cast<D*>(object);
  void** kept[N];
  // Turns the member pointers into the addresses of this object's fields, so that wrap can work
  // without knowing D. Entry i belongs to ids[i]; the shared N makes the compiler reject lists of
  // different length, but it can't notice a wrong order.
  for (size_t i = 0; i < N; ++i) kept[i] = &(d->*fields[i]);
  const QxResult r = apideco::wrap(object, inner, ids, kept, N);
  // A failed wrap leaves the class and the interface words as they were and passes its code on to
  // the caller.
  if (r == 0) useClass(d, cls);
  return r;
}

// Each id list is matched by position with the fields array in the constructor that uses it.
// Adding an id here needs a field there at the same index.
constexpr uint32_t kSemResIds[] = {kSemResInterfaceId};
constexpr uint32_t kResEditorIds[] = {kResEditorInterfaceId};
constexpr uint32_t kItnIds[] = {kItnInterfaceId};
constexpr uint32_t kItnCmpIds[] = {kItnCmpInterfaceId};
// The decorator's own interface comes first and the data sink second, so kSpaIds[0] goes with
// innerSpa and kSpaIds[1] with innerSink. The other two-entry lists follow the same order.
constexpr uint32_t kSpaIds[] = {kSpaInterfaceId, kDataSinkInterfaceId};
constexpr uint32_t kSpellEngIds[] = {kSpellEngInterfaceId};
constexpr uint32_t kSpellTreeIds[] = {kSpellTreeInterfaceId};
constexpr uint32_t kSplitterIds[] = {kSplitterInterfaceId, kDataSinkInterfaceId};
constexpr uint32_t kUswIds[] = {kUswInterfaceId, kDataSinkInterfaceId};

// Shared lookup for the decorators with two interfaces. The caller passes in the addresses of both
// words, and ids other than these two go on to the base decorator's lookup.
template <class D>
void* withSink(void* object, uint32_t id, uint32_t ownId, void* own, void* sink) {
  if (id == ownId) return own;
  if (id == kDataSinkInterfaceId) return sink;
  return Decorator_GetInterface(object, id);
}

}  // namespace

extern "C" {

// The initialiser is positional: descriptor with size, parent and name, then the heap slots, the
// API slots and last the interface table. The pass-through classes all name Decorator_Class as
// parent and use Decorator_Term unchanged, because they add no teardown of their own. The checking
// classes in turn name these records as their parents.
constexpr SemResDecoratorClass SemResDecorator_Class = {
    {sizeof(SemResDecorator), &Decorator_Class.desc, "SemResDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SemResDecorator_GetInterface), kSemResPass};
constexpr ResEditorDecoratorClass ResEditorDecorator_Class = {
    {sizeof(ResEditorDecorator), &Decorator_Class.desc, "ResEditorDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ResEditorDecorator_GetInterface), kResEditorPass};
constexpr ITNDecoratorClass ITNDecorator_Class = {{sizeof(ITNDecorator), &Decorator_Class.desc, "ITNDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(ITNDecorator_GetInterface), kItnPass};
constexpr ITNCmpDecoratorClass ITNCmpDecorator_Class = {
    {sizeof(ITNCmpDecorator), &Decorator_Class.desc, "ITNCmpDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ITNCmpDecorator_GetInterface), kItnCmpPass};
// The sink table is a fifth initialiser after the interface's own one. It fills cls->sink, which
// useClass needs for sinkIface.
constexpr SpaDecoratorClass SpaDecorator_Class = {{sizeof(SpaDecorator), &Decorator_Class.desc, "SpaDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(SpaDecorator_GetInterface), kSpaPass,
                                                  kSpaSinkPass};
constexpr SpellEngDecoratorClass SpellEngDecorator_Class = {
    {sizeof(SpellEngDecorator), &Decorator_Class.desc, "SpellEngDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SpellEngDecorator_GetInterface), kSpellEngPass};
constexpr SpellTreeDecoratorClass SpellTreeDecorator_Class = {
    {sizeof(SpellTreeDecorator), &Decorator_Class.desc, "SpellTreeDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SpellTreeDecorator_GetInterface), kSpellTreePass};
constexpr SplitterDecoratorClass SplitterDecorator_Class = {
    {sizeof(SplitterDecorator), &Decorator_Class.desc, "SplitterDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SplitterDecorator_GetInterface), kSplitterPass, kSplitterSinkPass};
constexpr UswDecoratorClass UswDecorator_Class = {{sizeof(UswDecorator), &Decorator_Class.desc, "UswDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(UswDecorator_GetInterface), kUswPass,
                                                  kUswSinkPass};

// The descriptor is a member of a constant record, so the returned pointer stays valid for the
// whole run and must not be freed.
const ClassDescriptor* SemResDecorator_GetClass(void) { return &SemResDecorator_Class.desc; }
const ClassDescriptor* ResEditorDecorator_GetClass(void) { return &ResEditorDecorator_Class.desc; }
const ClassDescriptor* ITNDecorator_GetClass(void) { return &ITNDecorator_Class.desc; }
const ClassDescriptor* ITNCmpDecorator_GetClass(void) { return &ITNCmpDecorator_Class.desc; }
const ClassDescriptor* SpaDecorator_GetClass(void) { return &SpaDecorator_Class.desc; }
const ClassDescriptor* SpellEngDecorator_GetClass(void) { return &SpellEngDecorator_Class.desc; }
const ClassDescriptor* SpellTreeDecorator_GetClass(void) { return &SpellTreeDecorator_Class.desc; }
const ClassDescriptor* SplitterDecorator_GetClass(void) { return &SplitterDecorator_Class.desc; }
const ClassDescriptor* UswDecorator_GetClass(void) { return &UswDecorator_Class.desc; }

// The one-element array of member pointers lets make deduce N as 1 and check it against
// kSemResIds. Being static constexpr, it is built once and not on every call.
QxResult SemResDecorator_Con(void* object, void* inner) {
  static constexpr void* SemResDecorator::*fields[] = {&SemResDecorator::innerSemRes};
  return make<SemResDecorator>(object, inner, kSemResIds, fields, &SemResDecorator_Class);
}
QxResult ResEditorDecorator_Con(void* object, void* inner) {
  static constexpr void* ResEditorDecorator::*fields[] = {&ResEditorDecorator::innerResEditor};
  return make<ResEditorDecorator>(object, inner, kResEditorIds, fields, &ResEditorDecorator_Class);
}
QxResult ITNDecorator_Con(void* object, void* inner) {
  static constexpr void* ITNDecorator::*fields[] = {&ITNDecorator::innerItn};
  return make<ITNDecorator>(object, inner, kItnIds, fields, &ITNDecorator_Class);
}
QxResult ITNCmpDecorator_Con(void* object, void* inner) {
  static constexpr void* ITNCmpDecorator::*fields[] = {&ITNCmpDecorator::innerItnCmp};
  return make<ITNCmpDecorator>(object, inner, kItnCmpIds, fields, &ITNCmpDecorator_Class);
}
// The field order must follow kSpaIds. Swapping the two entries would still compile, since both
// are void* members, but would put the data sink where calls expect the Spa interface.
QxResult SpaDecorator_Con(void* object, void* inner) {
  static constexpr void* SpaDecorator::*fields[] = {&SpaDecorator::innerSpa, &SpaDecorator::innerSink};
  return make<SpaDecorator>(object, inner, kSpaIds, fields, &SpaDecorator_Class);
}
QxResult SpellEngDecorator_Con(void* object, void* inner) {
  static constexpr void* SpellEngDecorator::*fields[] = {&SpellEngDecorator::innerSpellEng};
  return make<SpellEngDecorator>(object, inner, kSpellEngIds, fields, &SpellEngDecorator_Class);
}
QxResult SpellTreeDecorator_Con(void* object, void* inner) {
  static constexpr void* SpellTreeDecorator::*fields[] = {&SpellTreeDecorator::innerSpellTree};
  const QxResult r = make<SpellTreeDecorator>(object, inner, kSpellTreeIds, fields, &SpellTreeDecorator_Class);
  // Besides the interface kept by make, this decorator remembers the inner object pointer itself.
  // It is stored only after success, so a failed construction doesn't leave a reference to an
  // object that was not wrapped.
  if (r == 0) static_cast<SpellTreeDecorator*>(object)->innerObject = inner;
  return r;
}
// The innerSplitter and innerSink entries line up with the two ids of kSplitterIds.
QxResult SplitterDecorator_Con(void* object, void* inner) {
  static constexpr void* SplitterDecorator::*fields[] = {&SplitterDecorator::innerSplitter,
                                                         &SplitterDecorator::innerSink};
  return make<SplitterDecorator>(object, inner, kSplitterIds, fields, &SplitterDecorator_Class);
}
QxResult UswDecorator_Con(void* object, void* inner) {
  static constexpr void* UswDecorator::*fields[] = {&UswDecorator::innerUsw, &UswDecorator::innerSink};
  return make<UswDecorator>(object, inner, kUswIds, fields, &UswDecorator_Class);
}

// The result is the address of the word inside the object, not the table it points to. The
// checking class can therefore reuse this function: the word keeps its place, and only the table
// behind it differs.
void* SemResDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kSemResInterfaceId) return &static_cast<SemResDecorator*>(object)->semResIface;
  return Decorator_GetInterface(object, id);
}
void* ResEditorDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kResEditorInterfaceId) return &static_cast<ResEditorDecorator*>(object)->resEditorIface;
  return Decorator_GetInterface(object, id);
}
void* ITNDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kItnInterfaceId) return &static_cast<ITNDecorator*>(object)->itnIface;
  return Decorator_GetInterface(object, id);
}
void* ITNCmpDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kItnCmpInterfaceId) return &static_cast<ITNCmpDecorator*>(object)->itnCmpIface;
  return Decorator_GetInterface(object, id);
}
void* SpellEngDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kSpellEngInterfaceId) return &static_cast<SpellEngDecorator*>(object)->spellEngIface;
  return Decorator_GetInterface(object, id);
}
// The lookup answers for the decorator's own word and not for innerSpellTree, so callers stay on
// the decorator's methods and don't get past it to the wrapped object.
void* SpellTreeDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kSpellTreeInterfaceId) return &static_cast<SpellTreeDecorator*>(object)->spellTreeIface;
  return Decorator_GetInterface(object, id);
}
// Both words lie in the same object, so asking for the Spa id and for the sink id gives two
// different addresses that belong to one decorator.
void* SpaDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<SpaDecorator*>(object);
  return withSink<SpaDecorator>(object, id, kSpaInterfaceId, &d->spaIface, &d->sinkIface);
}
void* SplitterDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<SplitterDecorator*>(object);
  return withSink<SplitterDecorator>(object, id, kSplitterInterfaceId, &d->splitterIface, &d->sinkIface);
}
void* UswDecorator_GetInterface(void* object, uint32_t id) {
  auto* d = static_cast<UswDecorator*>(object);
  return withSink<UswDecorator>(object, id, kUswInterfaceId, &d->uswIface, &d->sinkIface);
}

}  // extern "C"
