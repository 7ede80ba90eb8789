// LexDecorator and G2PDecorator: every method of the decorated interface
// calls the same method of the inner object.
#include "recognizer/lexicon/decorators/lex_decorator_tables.h"

extern "C" {

// The header's extern declaration gives this constexpr object external linkage, which lets the
// error decorator's class name it as its base.
constexpr LexDecoratorClass LexDecorator_Class = {{sizeof(LexDecorator), &Decorator_Class.desc, "LexDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(LexDecorator_GetInterface),
                                                  lexdeco::kLexPass};

constexpr G2PDecoratorClass G2PDecorator_Class = {{sizeof(G2PDecorator), &Decorator_Class.desc, "G2PDecorator"},
                                                  ooc::heapSlotsWithTerm(Decorator_Term),
                                                  ooc::decoratorApiSlots(G2PDecorator_GetInterface),
                                                  lexdeco::kG2PPass};

const ClassDescriptor* LexDecorator_GetClass(void) { return &LexDecorator_Class.desc; }
const ClassDescriptor* G2PDecorator_GetClass(void) { return &G2PDecorator_Class.desc; }

QxResult LexDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<LexDecorator*>(object);
  static constexpr uint32_t ids[] = {kLexInterfaceId};
  // ids and kept run in parallel: the interface found for ids[0] goes to kept[0], here innerLex,
  // and the final 1 is their common length.
  void** kept[] = {&d->innerLex};
  const QxResult r = ooc::decorate(object, inner, ids, kept, 1);
  // The class is installed only after decorate succeeds, so the forwarding table never goes live
  // without an inner interface to call.
  if (r == 0) lexdeco::useClass(d, &LexDecorator_Class);
  return r;
}

QxResult G2PDecorator_Con(void* object, void* inner) {
  auto* d = static_cast<G2PDecorator*>(object);
  static constexpr uint32_t ids[] = {kG2PTransInterfaceId};
  void** kept[] = {&d->innerG2P};
  const QxResult r = ooc::decorate(object, inner, ids, kept, 1);
  if (r == 0) lexdeco::useClass(d, &G2PDecorator_Class);
  return r;
}

void* LexDecorator_GetInterface(void* object, uint32_t id) {
  // Hands out the decorator's own interface field, so callers go through the decorator and not
  // straight to the inner object. The error decorator reuses this function: its constructor has
  // pointed the same field at the checking table.
  if (id == kLexInterfaceId) return &static_cast<LexDecorator*>(object)->lexIface;
  return Decorator_GetInterface(object, id);
}

void* G2PDecorator_GetInterface(void* object, uint32_t id) {
  // Works as in LexDecorator_GetInterface, with every other id left to the common decorator.
  if (id == kG2PTransInterfaceId) return &static_cast<G2PDecorator*>(object)->g2pIface;
  return Decorator_GetInterface(object, id);
}

}  // extern "C"
