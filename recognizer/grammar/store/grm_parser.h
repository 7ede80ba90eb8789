#pragma once
// GrmParser: the base of the grammar parsers. The grammar store reads no
// format itself; it calls a parser through these six class operations, in
// slot order after the HeapObject slots. In the base class all six are
// abstract (OOC_Abstract); a derived parser fills in the ones it serves.
#include "recognizer/framework/ooc_object.h"
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

extern "C" {

// The report function handed to every operation: GrmReportMessage.
typedef QxResult (*GrmReportFunction)(GrmHandle* grammar, const char16_t* message);

typedef struct GrmParserSlots {
#if QX_EDITION_CE5
  uintptr_t reserved[kOocReservedWords];
#endif
  QxResult (*Parse)(void* parser, GrmHandle* grammar, const void* buffer, uint32_t size, GrmReportFunction report);
  QxResult (*AddToRule)(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer, uint32_t size,
                        GrmReportFunction report);
  QxResult (*RemoveFromRule)(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer,
                             uint32_t size, GrmReportFunction report);
  QxResult (*GetRuleContent)(void* parser, GrmHandle* grammar, const char16_t* rule, void* buffer, uint32_t* size,
                             uintptr_t word, GrmReportFunction report);
  QxResult (*DefineRule)(void* parser, GrmHandle* grammar, const char16_t* rule, const void* buffer,
                         uint32_t size, GrmReportFunction report);
  QxResult (*Archive)(void* parser, GrmHandle* grammar, void* buffer, uint32_t* size, uint32_t options);
} GrmParserSlots;

#if QX_EDITION_CE5
typedef struct GrmParserClass {
  ClassDescriptor object;
  GrmParserSlots parser;
} GrmParserClass;

// A parser class that overrides slots of the protocol and adds none.
typedef struct GrmParserSubclass {
  GrmParserClass parser;
  uintptr_t reserved[kOocReservedWords];
} GrmParserSubclass;

extern GrmParserClass GrmParser_Class;
#else
typedef struct GrmParserClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  GrmParserSlots parser;
} GrmParserClass;

extern const GrmParserClass GrmParser_Class;
#endif

typedef struct GrmParser {
  HeapObject heapObject;
  uintptr_t owner;  // as given to the constructor; kept, not read
} GrmParser;

QxResult GrmParser_Con(void* parser, uintptr_t owner);
QxResult GrmParser_Term(void* parser);
const ClassDescriptor* GrmParser_GetClass(void);

}  // extern "C"

namespace grm {

inline const GrmParserSlots& parserSlots(const void* parser) {
  return ooc::classAs<GrmParserClass>(parser)->parser;
}

}  // namespace grm
