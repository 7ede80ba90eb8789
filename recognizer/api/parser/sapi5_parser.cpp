// Sapi5Parser: the class, naming the grammar, finding rules and the
// operations it does not serve.
#include "recognizer/api/parser/sapi5_parser.h"

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

extern "C" {

#if QX_EDITION_CE5
GrmParserSubclass Sapi5Parser_Class;

const ClassDescriptor* Sapi5Parser_GetClass(void) { return &Sapi5Parser_Class.parser.object; }

// Parse and DefineRule of its own. The four operations it does not serve
// answer "not supported", as in the CE 6 edition, rather than the base's
// placeholder, whose answer (the parser's address) the store would take for
// a result word.
static void Sapi5Parser_InitClass(void* parser) {
  GrmParserSubclass& c = Sapi5Parser_Class;
  ooc5::beginSetup(&c, sizeof c, parser, sizeof(GrmParserClass), sizeof(Sapi5Parser), "Sapi5Parser",
                   GrmParser_Term);
  GrmParserSlots& p = c.parser.parser;
  p.Parse = Sapi5Parser_Parse;
  p.AddToRule = Sapi5Parser_AddToRule;
  p.RemoveFromRule = Sapi5Parser_RemoveFromRule;
  p.GetRuleContent = Sapi5Parser_GetRuleContent;
  p.DefineRule = Sapi5Parser_DefineRule;
  p.Archive = Sapi5Parser_Archive;
}
#else
constexpr GrmParserClass Sapi5Parser_Class = {
    {sizeof(Sapi5Parser), &GrmParser_Class.desc, "Sapi5Parser"},
    ooc::kHeapObjectSlots,
    {Sapi5Parser_Parse, Sapi5Parser_AddToRule, Sapi5Parser_RemoveFromRule, Sapi5Parser_GetRuleContent,
     Sapi5Parser_DefineRule, Sapi5Parser_Archive}};

const ClassDescriptor* Sapi5Parser_GetClass(void) { return &Sapi5Parser_Class.desc; }
#endif

QxResult Sapi5Parser_Con(void* parser, uintptr_t owner) {
  const QxResult r = GrmParser_Con(parser, owner);
  if (r != 0) return r;
#if QX_EDITION_CE5
  ooc5::installClass(parser, &Sapi5Parser_Class, Sapi5Parser_InitClass);
#else
  ooc::setClass(parser, &Sapi5Parser_Class);
#endif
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
