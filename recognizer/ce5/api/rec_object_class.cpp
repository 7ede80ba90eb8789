// The recognizer classes of the CE 5 edition: the tables in this edition's
// orders, filled on the first construction of each class.
#include "recognizer/api/recognizer/rec_object.h"

extern "C" {

// Builds the method tables of two recognizer classes and points new objects at them. Each install
// function hands its global class to installClass with the matching InitClass, which writes
// getters, offset words and methods, and then sets the object's interface fields to the tables
// inside that class. The grammar recognizer is layered on the plain one, so its fill writes only
// what differs. The tables are shared by the instances of a class, so a changed slot changes them
// all.
RecObjectClass RecObject_Class;
RecGrmObjectClass RecGrmObject_Class;

const ClassDescriptor* RecObject_GetClass(void) { return &RecObject_Class.asr.api.object; }
const ClassDescriptor* RecGrmObject_GetClass(void) { return &RecGrmObject_Class.rec.asr.api.object; }

static void RecObject_InitClass(void* object) {
  RecObjectClass& c = RecObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(RecObject), "RecObject", RecObject_Term);
  // Positions count from 1 but the array from 0: Rec at position 8 lands in getters[7], DataSink
  // at 13 in getters[12].
  c.asr.api.api.getters[ooc5::kRecPosition - 1] = ooc5::fieldAt<offsetof(RecObject, recIface)>;
  c.asr.api.api.getters[ooc5::kDataSinkPosition - 1] = ooc5::fieldAt<offsetof(RecObject, sinkIface)>;
  c.asr.asr.base.GetStatus = AsrObject_GetStatusZero;
  c.asr.asr.base.IsKindOf = RecObject_IsKindOf;
  RecIface& t = c.own.rec;
  ooc5::setOffset(t, offsetof(RecObject, recIface));
  t.GetEngineResult = RecObject_GetEngineResult;
  t.GetResult = RecObject_GetResult;
  t.FreeEngineResult = RecObject_FreeEngineResult;
  t.FreeRuleIds = RecObject_FreeRuleIds;
  t.GetActiveRules = RecObject_GetActiveRules;
  t.GetContextKind = RecObject_GetContextKind;
  t.GetLanguageName = RecObject_GetLanguageName;
  t.GetContext = RecObject_GetContext;
  t.GetActiveParams = RecObject_GetActiveParams;
  t.GetParams = RecObject_GetParams;
  t.GetStateBlock = RecObject_GetStateBlock;
  t.Reserved17 = RecObject_Reserved17;
  t.SetContext = RecObject_SetContext;
  t.SetStateBlock = RecObject_SetStateBlock;
  t.SetActiveRules = RecObject_SetActiveRules;
  t.Commit = RecObject_Commit;
  t.SetParams = RecObject_SetParams;
  t.ReleaseContext = RecObject_ReleaseContext;
  DataSinkIface& k = c.own.sink;
  ooc5::setOffset(k, offsetof(RecObject, sinkIface));
  // This list is positional, so it must follow the member order of the sink struct; two methods of
  // the same signature would swap without a compile error.
  k.sink = {RecObject_ProcessData, RecObject_Stop,          RecObject_GetFrameFormat, RecObject_AttachSource,
            RecObject_DetachSource, RecObject_SetFrameOffset, RecObject_Start,          RecObject_Notify};
}

static void RecGrmObject_InitClass(void* object) {
  RecGrmObjectClass& c = RecGrmObject_Class;
  // The base size covers the whole RecObjectClass, and the slots not written below keep what that
  // base part holds. Its offset words stay right because the RecObject lies at the start of a
  // RecGrmObject.
  ooc5::beginSetup(&c, sizeof c, object, sizeof(RecObjectClass), sizeof(RecGrmObject), "RecGrmObject",
                   RecObject_Term);
  c.rec.asr.api.api.getters[ooc5::kRecNotifyPosition - 1] = ooc5::fieldAt<offsetof(RecGrmObject, notifyIface)>;
  c.rec.asr.asr.base.IsKindOf = RecGrmObject_IsKindOf;
  c.rec.own.rec.GetActiveParams = RecGrmObject_GetActiveParams;
  c.rec.own.rec.SetContext = RecGrmObject_SetContext;
  c.rec.own.rec.Commit = RecGrmObject_Commit;
  c.rec.own.sink.sink.Start = RecGrmObject_Start;
  RecNotifyIface& n = c.own.notify;
  ooc5::setOffset(n, offsetof(RecGrmObject, notifyIface));
  recobject::fillNotices(n);
}

}  // extern "C"

void recobject::installRecClass(RecObject* s) {
  ooc5::installClass(s, &RecObject_Class, RecObject_InitClass);
  s->asr.baseIface = &RecObject_Class.asr.asr.base;
  s->recIface = &RecObject_Class.own.rec;
  s->sinkIface = &RecObject_Class.own.sink;
}

void recobject::installRecGrmClass(RecGrmObject* s) {
  ooc5::installClass(s, &RecGrmObject_Class, RecGrmObject_InitClass);
  // The fields must lead to this class's copies of the tables: with RecObject_Class's tables,
  // SetContext, Commit, GetActiveParams and Start would run without the rule handling.
  s->rec.asr.baseIface = &RecGrmObject_Class.rec.asr.asr.base;
  s->rec.recIface = &RecGrmObject_Class.rec.own.rec;
  s->rec.sinkIface = &RecGrmObject_Class.rec.own.sink;
  s->notifyIface = &RecGrmObject_Class.own.notify;
}
