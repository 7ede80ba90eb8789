#pragma once
// BrokLibrary: the recognizer library's handle on one dynamically loaded
// library (the grapheme-to-phoneme plug-in), loaded by base name. Loads are
// counted, so several users of one object load the library once and the last
// unload frees it; the platform's load errors become result words.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
// The CE 5 edition's library wrapper.
#include "recognizer/ce5/framework/brok_library.h"
#else
#include "recognizer/framework/ooc_object.h"

extern "C" {

// Slots 6-8 after the HeapObject slots.
typedef struct BrokLibrarySlots {
  QxResult (*Load)(void* object);
  QxResult (*Unload)(void* object);
  QxResult (*GetSymbol)(void* object, const char* name, void** function);
} BrokLibrarySlots;

typedef struct BrokLibraryClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  BrokLibrarySlots library;
} BrokLibraryClass;

typedef struct BrokLibrary {
  HeapObject heapObject;
  char16_t* fileName;  // the base name followed by ".dll", on the shared heap
  int32_t loadCount;
  void* module;        // null while not loaded
} BrokLibrary;

QxResult BrokLibrary_Con(void* object, const char16_t* baseName);
QxResult BrokLibrary_Term(void* object);
QxResult BrokLibrary_Load(void* object);
QxResult BrokLibrary_Unload(void* object);
QxResult BrokLibrary_GetSymbol(void* object, const char* name, void** function);
const ClassDescriptor* BrokLibrary_GetClass(void);

}  // extern "C"

#endif  // QX_EDITION_CE5
