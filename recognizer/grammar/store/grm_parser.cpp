// GrmParser: the abstract base of the grammar parsers.
#include "recognizer/grammar/store/grm_parser.h"

extern "C" {

#if QX_EDITION_CE5
// Builds the class record of an abstract parser base and the constructor and terminator that
// derived parsers build on. Its six operations all start as abstract slots, which a derived class
// replaces with those it serves. In the CE 5 edition the record is writable and filled at run time
// by GrmParser_InitClass, which the constructor hands to installClass; otherwise it is a constant
// that the constructor only points the object at.
GrmParserClass GrmParser_Class;

const ClassDescriptor* GrmParser_GetClass(void) { return &GrmParser_Class.object; }

static void GrmParser_InitClass(void* parser) {
  GrmParserClass& c = GrmParser_Class;
  ooc5::beginSetup(&c, sizeof c, parser, sizeof(ClassDescriptor), sizeof(GrmParser), "GrmParser", GrmParser_Term);
  GrmParserSlots& p = c.parser;
  // The template arguments are the slot's result and its parameters after the parser pointer, so
  // each slot needs the instantiation that matches its own signature.
  p.Parse = ooc::abstractSlot<QxResult, GrmHandle*, const void*, uint32_t, GrmReportFunction>;
  p.AddToRule = ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>;
  p.RemoveFromRule =
      ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>;
  p.GetRuleContent =
      ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, void*, uint32_t*, uintptr_t, GrmReportFunction>;
  p.DefineRule = ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>;
  p.Archive = ooc::abstractSlot<QxResult, GrmHandle*, void*, uint32_t*, uint32_t>;
}
#else
// The initializer is positional: the six entries must stay in the order of GrmParserSlots.
// AddToRule, RemoveFromRule and DefineRule have the same type, so swapping them would still
// compile.
constexpr GrmParserClass GrmParser_Class = {
    {sizeof(GrmParser), &HeapObject_Class.desc, "GrmParser"},
    ooc::kHeapObjectSlots,
    {ooc::abstractSlot<QxResult, GrmHandle*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, void*, uint32_t*, uintptr_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, void*, uint32_t*, uint32_t>}};

const ClassDescriptor* GrmParser_GetClass(void) { return &GrmParser_Class.desc; }
#endif

// A failure of the base constructor is returned at once, with the owner unset and the parser class
// not installed.
QxResult GrmParser_Con(void* parser, uintptr_t owner) {
  QxResult r = HeapObject_Con(parser);
  if (r != 0) return r;
  static_cast<GrmParser*>(parser)->owner = owner;
#if QX_EDITION_CE5
  ooc5::installClass(parser, &GrmParser_Class, GrmParser_InitClass);
#else
  ooc::setClass(parser, &GrmParser_Class);
#endif
  return 0;
}

// The owner is a plain stored word, so there is nothing to release beyond what the base holds.
QxResult GrmParser_Term(void* parser) { return HeapObject_Term(parser); }

}  // extern "C"
