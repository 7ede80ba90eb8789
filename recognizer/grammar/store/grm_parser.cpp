// GrmParser: the abstract base of the grammar parsers.
#include "recognizer/grammar/store/grm_parser.h"

extern "C" {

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

QxResult GrmParser_Con(void* parser, uintptr_t owner) {
  QxResult r = HeapObject_Con(parser);
  if (r != 0) return r;
  static_cast<GrmParser*>(parser)->owner = owner;
  ooc::setClass(parser, &GrmParser_Class);
  return 0;
}

}  // extern "C"
