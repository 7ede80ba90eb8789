// Sapi5Parser: the class, naming the grammar, finding rules and the
// operations it does not serve.
#include "recognizer/api/parser/sapi5_parser.h"

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

extern "C" {

constexpr GrmParserClass Sapi5Parser_Class = {
    {sizeof(Sapi5Parser), &GrmParser_Class.desc, "Sapi5Parser"},
    ooc::kHeapObjectSlots,
    {Sapi5Parser_Parse, Sapi5Parser_AddToRule, Sapi5Parser_RemoveFromRule, Sapi5Parser_GetRuleContent,
     Sapi5Parser_DefineRule, Sapi5Parser_Archive}};

const ClassDescriptor* Sapi5Parser_GetClass(void) { return &Sapi5Parser_Class.desc; }

QxResult Sapi5Parser_Con(void* parser, uintptr_t owner) {
  const QxResult r = GrmParser_Con(parser, owner);
  if (r != 0) return r;
  ooc::setClass(parser, &Sapi5Parser_Class);
  return 0;
}

QxResult Sapi5Parser_Parse(void*, GrmHandle* grammar, const void* buffer, uint32_t, GrmReportFunction) {
  const auto* header = static_cast<const Sapi5GrammarHeader*>(buffer);
  if (!header || !header->name) return 0;
  char16_t* name = grm::wideCopy(grammar, header->name);
  if (!name) return sapi5::kNoMemory;
  heap_Free(grm::heapOf(grammar), grammar->name);
  grammar->name = name;
  return 0;
}

QxResult Sapi5Parser_GetRule(void*, GrmHandle* grammar, const char16_t* name, GrmRule** rule) {
  QxResult r = GrmCreateRule(grammar, name, rule);
  if (grm::failed(r)) return r;
  uint32_t startBytes = 0;
  GrmRuleGetStartArcs(*rule, nullptr, &startBytes);
  if (startBytes != 0) return 0;
  // A rule that nothing can enter yet: its one way in leads nowhere.
  GrmRule* voidRule = nullptr;
  r = GrmCreateRule(grammar, u"<VOID>", &voidRule);
  if (grm::failed(r)) return r;
  voidRule->defined = 1;
  GrmNode* node = nullptr;
  r = GrmAddRuleRefArc(grammar, *rule, voidRule, kGrmNodeInitial | kGrmNodeFinal, &node);
  return grm::failed(r) ? r : 0;
}

QxResult Sapi5Parser_AddToRule(void*, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction) {
  return sapi5::kNotSupported;
}

QxResult Sapi5Parser_RemoveFromRule(void*, GrmHandle*, const char16_t*, const void*, uint32_t, GrmReportFunction) {
  return sapi5::kNotSupported;
}

QxResult Sapi5Parser_GetRuleContent(void*, GrmHandle*, const char16_t*, void*, uint32_t*, uintptr_t,
                                    GrmReportFunction) {
  return sapi5::kNotSupported;
}

QxResult Sapi5Parser_Archive(void*, GrmHandle*, void*, uint32_t*, uint32_t) { return sapi5::kNotSupported; }

}  // extern "C"
