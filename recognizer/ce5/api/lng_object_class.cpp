// LngObject's class in the CE 5 edition: no interface tables of its own
// (GetStatus overridden); the language interface field points at a table of
// the library's own, for the objects built over the language.
#include "recognizer/api/lng_object.h"

namespace {

constexpr LngIface kLanguage = {offsetof(LngObject, lngIface), LngObject_GetLanguageCode, LngObject_GetLanguageName};

}  // namespace

extern "C" {

LngObjectClass LngObject_Class;

const ClassDescriptor* LngObject_GetClass(void) { return &LngObject_Class.asr.api.object; }

static void LngObject_InitClass(void* object) {
  ooc5::beginSetup(&LngObject_Class, sizeof LngObject_Class, object, sizeof(AsrObjectClass), sizeof(LngObject),
                   "LngObject", LngObject_Term);
  LngObject_Class.asr.asr.base.GetStatus = AsrObject_GetStatusZero;
}

}  // extern "C"

void lng::installClass(LngObject* s) {
  ooc5::installClass(s, &LngObject_Class, LngObject_InitClass);
  s->asr.baseIface = &LngObject_Class.asr.asr.base;
  s->lngIface = &kLanguage;
}
