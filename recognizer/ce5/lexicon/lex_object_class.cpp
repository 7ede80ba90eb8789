// LexObject's class in the CE 5 edition: the Lex interface at getter
// position 22 (the one position ApiObject leaves empty that a class fills),
// nine methods in this edition's order.
#include "recognizer/lexicon/lexobject/lex_object.h"

extern "C" {

LexObjectClass LexObject_Class;

const ClassDescriptor* LexObject_GetClass(void) { return &LexObject_Class.asr.api.object; }

static void LexObject_InitClass(void* object) {
  LexObjectClass& c = LexObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(LexObject), "LexObject", LexObject_Term);
  c.asr.api.api.getters[ooc5::kLexPosition - 1] = ooc5::fieldAt<offsetof(LexObject, lexIface)>;
  c.asr.asr.base.GetStatus = LexObject_GetStatus;
  c.asr.asr.base.IsKindOf = LexObject_IsKindOf;
  LexIface& t = c.own.lex;
  ooc5::setOffset(t, offsetof(LexObject, lexIface));
  t.AddDictionaryLast = LexObject_AddDictionaryLast;
  t.RemoveDictionaries = LexObject_RemoveDictionaries;
  t.RemoveG2P = LexObject_RemoveG2P;
  t.FreePronunciations = LexObject_FreePronunciations;
  t.Lookup = LexObject_Lookup;
  t.GetPronunciations = LexObject_GetPronunciations;
  t.AddDictionaryFirst = LexObject_AddDictionaryFirst;
  t.SetG2P = LexObject_SetG2P;
  t.SetG2PWithCache = LexObject_SetG2PWithCache;
}

}  // extern "C"

void lexobject::installClass(LexObject* s) {
  ooc5::installClass(s, &LexObject_Class, LexObject_InitClass);
  s->asr.baseIface = &LexObject_Class.asr.asr.base;
  s->lexIface = &LexObject_Class.own.lex;
}
