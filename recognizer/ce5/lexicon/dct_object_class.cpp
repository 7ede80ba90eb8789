// DctObject's class in the CE 5 edition: the Dct interface at getter
// position 19, in this edition's order, with editing and saving in it.
#include "recognizer/lexicon/dctobject/dct_object.h"

extern "C" {

DctObjectClass DctObject_Class;

const ClassDescriptor* DctObject_GetClass(void) { return &DctObject_Class.asr.api.object; }

static void DctObject_InitClass(void* object) {
  DctObjectClass& c = DctObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(DctObject), "DctObject", DctObject_Term);
  c.asr.api.api.getters[ooc5::kDctPosition - 1] = ooc5::fieldAt<offsetof(DctObject, dctIface)>;
  c.asr.asr.base.GetStatus = AsrObject_GetStatusZero;
  c.asr.asr.base.IsKindOf = DctObject_IsKindOf;
  DctIface& t = c.own.dct;
  ooc5::setOffset(t, offsetof(DctObject, dctIface));
  t.Save = DctObject_Save;
  t.AddEntry = DctObject_AddEntry;
  t.DeleteEntry = DctObject_DeleteEntry;
  t.Lookup = DctObject_Lookup;
  t.FreeEntries = DctObject_FreeEntries;
  t.GetInfo = DctObject_GetInfo;
  t.GetKeys = DctObject_GetKeys;
  t.Merge = DctObject_Merge;
}

}  // extern "C"

void dct::installClass(DctObject* s) {
  ooc5::installClass(s, &DctObject_Class, DctObject_InitClass);
  s->asr.baseIface = &DctObject_Class.asr.asr.base;
  s->dctIface = &DctObject_Class.own.dct;
}
