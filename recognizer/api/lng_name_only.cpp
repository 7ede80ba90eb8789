// LngNameOnly: a language descriptor that carries only a name.
#include "recognizer/api/lng_object.h"
#include "recognizer/framework/qx_string.h"
#include "runtime/qx_heap.h"

namespace {

LngNameOnly* self(void* object) { return static_cast<LngNameOnly*>(object); }

}  // namespace

extern "C" {

constexpr LngNameOnlyClass LngNameOnly_Class = {
    {sizeof(LngNameOnly), &HeapObject_Class.desc, "LngNameOnly"},
    ooc::heapSlotsWithTerm(LngNameOnly_Term),
    {LngNameOnly_GetLanguageCode, LngNameOnly_GetLanguageName, offsetof(LngNameOnly, lngIface)}};

const ClassDescriptor* LngNameOnly_GetClass(void) { return &LngNameOnly_Class.desc; }

QxResult LngNameOnly_Con(void* object, const char16_t* name) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  LngNameOnly* s = self(object);
  s->lngIface = &LngNameOnly_Class.lng;
  s->name = nullptr;
  ooc::setClass(object, &LngNameOnly_Class);
  void* string = HeapObject__Alloc(OOC_GetHeap(), sizeof(QXString));
  if (!string) return qx::result(0x8760200A);
  r = QXString_Con(string, name);
  if (r != 0) {
    heap_Free(OOC_GetHeap(), string);
    return r;
  }
  s->name = string;
  return 0;
}

QxResult LngNameOnly_Term(void* object) {
  LngNameOnly* s = self(object);
  if (s->name) {
    QxResult r = HeapObject__Delete(s->name);
    if (r != 0) return r;
    s->name = nullptr;
  }
  return HeapObject_Term(object);
}

const char16_t* LngNameOnly_GetLanguageCode(void* object) { return static_cast<QXString*>(self(object)->name)->buffer; }

const char* LngNameOnly_GetLanguageName(void*) { return "Not Supported"; }

}  // extern "C"
