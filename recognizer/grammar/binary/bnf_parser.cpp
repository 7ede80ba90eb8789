// The BnfParser class: Parse and Archive over the base's protocol, and the
// two extension operations, which answer 0 here and let a derived parser
// carry data of its own after the grammar.
#include "recognizer/grammar/binary/bnf_parser.h"

#if !QX_EDITION_CE5

namespace {

QxResult noParseExtension(void*, GrmHandle*, MemblockCursor*) { return 0; }
QxResult noArchiveExtension(void*, GrmHandle*, BnfWriteCursor*, BnfStringWriter) { return 0; }

}  // namespace

extern "C" {

constexpr BnfParserClass BnfParser_Class = {
    {sizeof(BnfParser), &GrmParser_Class.desc, "BnfParser"},
    ooc::kHeapObjectSlots,
    {BnfParser_Parse,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, void*, uint32_t*, uintptr_t, GrmReportFunction>,
     ooc::abstractSlot<QxResult, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction>,
     BnfParser_Archive},
    {noParseExtension, noArchiveExtension}};

QxResult BnfParser_Con(void* parser, uintptr_t owner) {
  const QxResult r = GrmParser_Con(parser, owner);
  if (r != 0) return r;
  ooc::setClass(parser, &BnfParser_Class);
  return 0;
}

}  // extern "C"

#endif  // !QX_EDITION_CE5
