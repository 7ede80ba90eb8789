// The result classes of the CE 5 edition: ResultObject's Result table is
// abstract; ResGrmObject fills it and adds ResGrm, tags first.
#include "recognizer/api/result/result_object.h"

extern "C" {

// Defines an abstract result class and the grammar result class that completes it. ResultObject's
// fill gives the Result table its offset word and placeholder methods; ResGrmObject's fill starts
// from that layout, puts real methods in their place and adds a second table. The install
// functions run the fills through installClass and point each object's interface fields at its own
// class.
ResultObjectClass ResultObject_Class;
ResGrmObjectClass ResGrmObject_Class;

const ClassDescriptor* ResultObject_GetClass(void) { return &ResultObject_Class.asr.api.object; }
const ClassDescriptor* ResGrmObject_GetClass(void) { return &ResGrmObject_Class.result.asr.api.object; }

static void ResultObject_InitClass(void* object) {
  ResultObjectClass& c = ResultObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(ResultObject), "ResultObject",
                   ResultObject_Term);
  c.asr.api.api.getters[ooc5::kResultPosition - 1] = ooc5::fieldAt<offsetof(ResultObject, resultIface)>;
  c.asr.asr.base.IsKindOf = ResultObject_IsKindOf;
  ResultIface& t = c.own.result;
  ooc5::setOffset(t, offsetof(ResultObject, resultIface));
  // The template arguments repeat each method's parameters after the object, so a changed
  // signature in ResultIface has to be changed here too. A derived class must replace all four
  // slots, or a call ends in the placeholder.
  t.GetInfo = ooc::abstractSlot<QxResult, uint32_t, ResultInfo*>;
  t.GetNbrOfUtterances = ooc::abstractSlot<QxResult, uint32_t*>;
  t.GetType = ooc::abstractSlot<QxResult, uint32_t*>;
  t.GetWords = ooc::abstractSlot<QxResult, uint32_t, uint32_t*, char16_t*, uint32_t*>;
}

static void ResGrmObject_InitClass(void* object) {
  ResGrmObjectClass& c = ResGrmObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(ResultObjectClass), sizeof(ResGrmObject), "ResGrmObject",
                   ResGrmObject_Term);
  // ResGrm at position 11 goes to getters[10], beside the Result getter at index 8, which this
  // fill leaves alone.
  c.result.asr.api.api.getters[ooc5::kResGrmPosition - 1] = ooc5::fieldAt<offsetof(ResGrmObject, resGrmIface)>;
  c.result.asr.asr.base.IsKindOf = ResGrmObject_IsKindOf;
  ResultIface& t = c.result.own.result;
  t.GetInfo = ResGrmObject_GetInfo;
  t.GetNbrOfUtterances = ResGrmObject_GetNbrOfUtterances;
  t.GetType = ResGrmObject_GetType;
  t.GetWords = ResGrmObject_GetWords;
  ResGrmIface& g = c.own.resGrm;
  ooc5::setOffset(g, offsetof(ResGrmObject, resGrmIface));
  g.GetTags = ResGrmObject_GetTags;
  g.GetString = ResGrmObject_GetString;
}

}  // extern "C"

void resultobject::installResultClass(ResultObject* s) {
  ooc5::installClass(s, &ResultObject_Class, ResultObject_InitClass);
  s->asr.baseIface = &ResultObject_Class.asr.asr.base;
  s->resultIface = &ResultObject_Class.own.result;
}

void resultobject::installResGrmClass(ResGrmObject* s) {
  ooc5::installClass(s, &ResGrmObject_Class, ResGrmObject_InitClass);
  // Both inherited fields are aimed at ResGrmObject_Class; left on ResultObject_Class, the Result
  // interface would reach the abstract slots.
  s->result.asr.baseIface = &ResGrmObject_Class.result.asr.asr.base;
  s->result.resultIface = &ResGrmObject_Class.result.own.result;
  s->resGrmIface = &ResGrmObject_Class.own.resGrm;
}
