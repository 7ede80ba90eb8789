// LngNameOnly: a language descriptor that carries only a name.
#include "recognizer/api/lng_object.h"
#include "recognizer/framework/qx_string.h"
#include "runtime/qx_heap.h"

namespace {

// Construction copies a UTF-16 name into a string on the object's own heap, and the language
// interface hands that text out as the language code, with a fixed text as the language name.
// Termination deletes the string before it ends the base part.
LngNameOnly* self(void* object) { return static_cast<LngNameOnly*>(object); }

}  // namespace

extern "C" {

#if QX_EDITION_CE5
OOC_PLAIN_CLASS(LngNameOnly, LngNameOnly_Term)

static constexpr LngIface kNameOnlyLanguage = {offsetof(LngNameOnly, lngIface), LngNameOnly_GetLanguageCode,
                                               LngNameOnly_GetLanguageName};

static void installClass(LngNameOnly* s) {
  OOC_INSTALL_PLAIN_CLASS(s, LngNameOnly, LngNameOnly_Term);
  s->lngIface = &kNameOnlyLanguage;
}
#else
constexpr LngNameOnlyClass LngNameOnly_Class = {
    {sizeof(LngNameOnly), &HeapObject_Class.desc, "LngNameOnly"},
    ooc::heapSlotsWithTerm(LngNameOnly_Term),
    {LngNameOnly_GetLanguageCode, LngNameOnly_GetLanguageName, offsetof(LngNameOnly, lngIface)}};

const ClassDescriptor* LngNameOnly_GetClass(void) { return &LngNameOnly_Class.desc; }

static void installClass(LngNameOnly* s) {
  s->lngIface = &LngNameOnly_Class.lng;
  ooc::setClass(s, &LngNameOnly_Class);
}
#endif

QxResult LngNameOnly_Con(void* object, const char16_t* name) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  LngNameOnly* s = self(object);
  // Null before the allocation, so that termination after a failure below finds no string to
  // delete.
  s->name = nullptr;
  installClass(s);
  void* string = ooc::alloc(object, sizeof(QXString));
  if (!string) return qx::result(0x8760200A);
  r = QXString_Con(string, name);
  if (r != 0) {
    // The string's constructor failed, so its storage is freed directly, not deleted as an object.
    heap_Free(ooc::heapOf(object), string);
    return r;
  }
  s->name = string;
  return 0;
}

QxResult LngNameOnly_Term(void* object) {
  LngNameOnly* s = self(object);
  if (s->name) {
    QxResult r = HeapObject__Delete(s->name);
    // The name stays set and the base part stays up.
    if (r != 0) return r;
    s->name = nullptr;
  }
  return HeapObject_Term(object);
}

// The answer points into the owned string: it needs a successful construction and ends with
// termination.
const char16_t* LngNameOnly_GetLanguageCode(void* object) { return static_cast<QXString*>(self(object)->name)->buffer; }

const char* LngNameOnly_GetLanguageName(void*) { return "Not Supported"; }

}  // extern "C"
