// The grammar objects' classes in the CE 5 edition: the Grm methods in this
// edition's order, every free of a handed-out block freeing it on the
// object's heap.
#include "recognizer/api/grammar/grm_object.h"

extern "C" {

// Each class has its own complete Grm table, so filling in the engine-mode operations leaves
// GrmObject's abstract entries unchanged.
GrmObjectClass GrmObject_Class;
EngineModeGrammarClass EngineModeGrammar_Class;

const ClassDescriptor* GrmObject_GetClass(void) { return &GrmObject_Class.asr.api.object; }
const ClassDescriptor* EngineModeGrammar_GetClass(void) { return &EngineModeGrammar_Class.grm.asr.api.object; }

// The set-up call has to precede the assignments, which then add to or override what the class has
// from AsrObject.
static void GrmObject_InitClass(void* object) {
  GrmObjectClass& c = GrmObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(GrmObject), "GrmObject", GrmObject_Term);
  // Position 23 counts from 1 and so lands at index 22; the getter is built from the offset of the
  // object's Grm field.
  c.asr.api.api.getters[ooc5::kGrmPosition - 1] = ooc5::fieldAt<offsetof(GrmObject, grmIface)>;
  c.asr.asr.base.IsKindOf = GrmObject_IsKindOf;
  GrmIface& t = c.own.grm;
  ooc5::setOffset(t, offsetof(GrmObject, grmIface));
  t.ActivateAllRules = GrmObject_ActivateAllRules;
  t.ActivateRules = GrmObject_ActivateRules;
  t.AddToRule = GrmObject_AddToRule;
  t.DefineRule = GrmObject_DefineRule;
  t.GetName = GrmObject_GetName;
  t.DeactivateAllRules = GrmObject_DeactivateAllRules;
  t.DeactivateRules = GrmObject_DeactivateRules;
  t.FreeRuleIds = GrmObject_FreeRuleIds;
  // Five Free entries share one function, since each of these blocks is released as a single
  // piece. Rule ids and word transcriptions have functions of their own.
  t.FreeRuleContent = GrmObject_FreeBlock;
  t.FreeRuleNames = GrmObject_FreeBlock;
  t.FreeWords = GrmObject_FreeBlock;
  t.FreeBinary = GrmObject_FreeBlock;
  t.FreeBinaryEx = GrmObject_FreeBlock;
  t.FreeWordTranscriptions = GrmObject_FreeWordTranscriptions;
  t.GetRuleIds = GrmObject_GetRuleIds;
  t.GetRuleContent = GrmObject_GetRuleContent;
  t.SaveBinary = GrmObject_SaveBinary;
  t.SaveBinaryEx = GrmObject_SaveBinaryEx;
  t.GetHandle = GrmObject_GetHandle;
  t.GetLanguageName = GrmObject_GetLanguageName;
  t.GetRuleNames = GrmObject_GetRuleNames;
  t.GetKind = GrmObject_GetKind;
  t.GetDataVersion = GrmObject_GetDataVersion;
  t.GetWords = GrmObject_GetWords;
  t.GetWordTranscriptions = GrmObject_GetWordTranscriptions;
  t.IsSpelling = GrmObject_IsSpelling;
  t.RemoveFromRule = GrmObject_RemoveFromRule;
  t.ClearRule = GrmObject_ClearRule;
  t.DeleteWord = GrmObject_DeleteWord;
  t.SetWordTranscriptions = GrmObject_SetWordTranscriptions;
  // A plain GrmObject has no parsers or class kind to offer, so a derived class must fill all
  // three before they are used.
  t.grammar.GetDefinitionParser = ooc::abstractSlot<QxResult, void**>;
  t.grammar.GetArchiveParser = ooc::abstractSlot<QxResult, void**>;
  t.grammar.GetKind = ooc::abstractSlot<uint32_t>;
}

// No getter or offset word is set here: the class adds no interface, and its Grm field is the one
// in the embedded GrmObject.
static void EngineModeGrammar_InitClass(void* object) {
  EngineModeGrammarClass& c = EngineModeGrammar_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(GrmObjectClass), sizeof(EngineModeGrammar), "EngineModeGrammar",
                   EngineModeGrammar_Term);
  c.grm.asr.asr.base.IsKindOf = EngineModeGrammar_IsKindOf;
  // Only the class operations change, so the other Grm methods run GrmObject's code for this class
  // too.
  GrmObjectSlots& g = c.grm.own.grm.grammar;
  g.GetDefinitionParser = EngineModeGrammar_GetDefinitionParser;
  g.GetArchiveParser = EngineModeGrammar_GetArchiveParser;
  g.GetKind = EngineModeGrammar_GetKind;
}

}  // extern "C"

// The interface fields are set after the class is installed and point at the tables within that
// class.
void grmobject::installGrmClass(GrmObject* s) {
  ooc5::installClass(s, &GrmObject_Class, GrmObject_InitClass);
  s->asr.baseIface = &GrmObject_Class.asr.asr.base;
  s->grmIface = &GrmObject_Class.own.grm;
}

void grmobject::installEngineModeClass(EngineModeGrammar* s) {
  ooc5::installClass(s, &EngineModeGrammar_Class, EngineModeGrammar_InitClass);
  // Both fields need the derived class's tables; with GrmObject's Grm table the parser and kind
  // entries would still be abstract.
  s->grm.asr.baseIface = &EngineModeGrammar_Class.grm.asr.asr.base;
  s->grm.grmIface = &EngineModeGrammar_Class.grm.own.grm;
}
