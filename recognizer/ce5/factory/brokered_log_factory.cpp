// BrokeredLogFactory: a factory whose calls the outside logging library
// "qolmpaxellog" logs. The library's LogSapi5Factory_Con installs its own
// class over the object (a descriptor in the Sapi5Factory layout whose
// tables log each call and forward it to an inner plain factory) and sets
// the object's interface fields; this file then puts a class of its own on
// top, whose Term hands the object back to the library's
// LogSapi5Factory_Des and unloads the library.
#include <cstring>

#include "recognizer/api/factory/factory_parts.h"
#include "recognizer/framework/brok_library.h"

using factory::self;

namespace {

constexpr char16_t kLogLibrary[] = u"qolmpaxellog";
using LogCon = QxResult (*)(void* outer, void* inner);
using LogDes = QxResult (*)(void* outer);

// The installed class's Sapi5Factory layout, extended by 8 reserved words.
typedef struct BrokeredLogFactoryClass {
  Sapi5FactoryClass factory;
  uintptr_t reserved[kOocReservedWords];
} BrokeredLogFactoryClass;

BrokeredLogFactoryClass g_class;

// Filled from the class the library installed, on every construction.
void initClass(void* object) {
  const ClassDescriptor* installed = ooc5::classOf(object);
  ooc5::beginSetup(&g_class, sizeof g_class, object, sizeof(Sapi5FactoryClass), sizeof(Sapi5Factory),
                   "BrokeredLogFactory", BrokeredLogFactory_Term);
  g_class.factory.object.base = installed;
}

BrokLibrary* library(void* object) { return static_cast<BrokLibrary*>(self(object)->member); }

// After a failed construction the library is unloaded and its object freed,
// so the caller's heap_Free of the factory's memory leaves nothing behind.
QxResult dropLibrary(void* object, QxResult failure) {
  BrokLibrary* lib = library(object);
  if (lib->module) BrokLibrary_Unload(lib);
  BrokLibrary_Term(lib);
  heap_Free(ooc::heapOf(object), lib);
  self(object)->member = nullptr;
  return failure;
}

}  // namespace

extern "C" {

const ClassDescriptor* BrokeredLogFactory_GetClass(void) { return &g_class.factory.object; }

QxResult BrokeredLogFactory_Con(void* object, const void* languageData, uint32_t size) {
  if (!object) return factory::kNullArgument;
  Sapi5Factory* s = self(object);
  void* lib = ooc::alloc(object, sizeof(BrokLibrary));
  s->member = lib;
  if (!lib) return factory::kNoMemory;
  QxResult r = BrokLibrary_Con(lib, kLogLibrary);
  if (r == 0) r = BrokLibrary_Load(lib);
  void* con = nullptr;
  if (r == 0) r = BrokLibrary_GetSymbol(lib, "LogSapi5Factory_Con", &con);
  if (r != 0) return dropLibrary(object, r);

  void* inner = ooc::alloc(object, kSapi5FactorySize);
  if (!inner) return dropLibrary(object, factory::kNoMemory);
  if ((r = Sapi5Factory_Con(inner, languageData, size)) != 0) {
    heap_Free(ooc::heapOf(object), inner);
    return dropLibrary(object, r);
  }
  if ((r = reinterpret_cast<LogCon>(con)(object, inner)) != 0) {
    HeapObject__Delete(inner);
    return dropLibrary(object, r);
  }
  // The library's constructor wrote the object's fields up to its interface
  // fields; the library object stays in the last one.
  s->member = lib;
  initClass(object);
  ooc5::setClass(object, &g_class);
  return 0;
}

QxResult BrokeredLogFactory_Term(void* object) {
  void* lib = library(object);
  void* des = nullptr;
  QxResult r = BrokLibrary_GetSymbol(lib, "LogSapi5Factory_Des", &des);
  if (r != 0) return r;
  if ((r = reinterpret_cast<LogDes>(des)(object)) != 0) return r;
  if ((r = BrokLibrary_Unload(lib)) != 0) return r;
  self(object)->member = nullptr;
  return HeapObject__Delete(lib);
}

}  // extern "C"
