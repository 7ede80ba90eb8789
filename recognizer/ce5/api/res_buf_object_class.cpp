// The buffer result's class in the CE 5 edition: ResultObject's Result
// table filled with the buffer result's methods, and ResBuf at getter
// position 10.
#include "recognizer/api/result/res_buf_object.h"

extern "C" {

// Sets up the class of the buffer result on top of ResultObject's and ties new objects to it. The
// fill replaces the inherited Result methods and adds the ResBuf table, and the install function
// then aims the object's three interface fields at the finished class.
ResBufObjectClass ResBufObject_Class;

const ClassDescriptor* ResBufObject_GetClass(void) { return &ResBufObject_Class.result.asr.api.object; }

static void ResBufObject_InitClass(void* object) {
  ResBufObjectClass& c = ResBufObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(ResultObjectClass), sizeof(ResBufObject), "ResBufObject",
                   ResBufObject_Term);
  // Position 10 is stored at getters[9], as positions start at 1.
  c.result.asr.api.api.getters[ooc5::kResBufPosition - 1] = ooc5::fieldAt<offsetof(ResBufObject, resBufIface)>;
  c.result.asr.asr.base.IsKindOf = ResBufObject_IsKindOf;
  // The Result table's offset word is not set again: ResultObject's fill wrote it, and the field
  // has the same place here.
  ResultIface& t = c.result.own.result;
  t.GetInfo = ResBufObject_GetInfo;
  t.GetNbrOfUtterances = ResBufObject_GetNbrOfUtterances;
  t.GetType = ResBufObject_GetType;
  t.GetWords = ResBufObject_GetWords;
  ResBufIface& b = c.own.resBuf;
  ooc5::setOffset(b, offsetof(ResBufObject, resBufIface));
  b.GetWordValues = ResBufObject_GetWordValues;
}

}  // extern "C"

void resbuf::installResBufClass(ResBufObject* s) {
  ooc5::installClass(s, &ResBufObject_Class, ResBufObject_InitClass);
  s->result.asr.baseIface = &ResBufObject_Class.result.asr.asr.base;
  s->result.resultIface = &ResBufObject_Class.result.own.result;
  s->resBufIface = &ResBufObject_Class.own.resBuf;
}
