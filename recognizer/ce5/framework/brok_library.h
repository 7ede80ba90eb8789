#pragma once
// BrokLibrary of the older framework variant: one dynamically loaded library
// (the grapheme-to-phoneme plug-in, the logging library), loaded by base
// name, with ".dll" appended. Loads are counted, so several users of one
// object load the library once and the last unload frees it. Loading,
// finding a symbol and unloading all fail with the one word 0x81502014 (as
// the CE 6 edition counts); the platform's error is not told apart.
#include "recognizer/ce5/framework/ooc_object.h"

extern "C" {

typedef struct BrokLibraryPart {
  uintptr_t reserved[kOocReservedWords];
  QxResult (*GetSymbol)(void* object, const char* name, void** function);
  QxResult (*Unload)(void* object);
  QxResult (*Load)(void* object);
} BrokLibraryPart;

typedef struct BrokLibraryClass {
  ClassDescriptor object;
  BrokLibraryPart library;
} BrokLibraryClass;

typedef struct BrokLibrary {
  HeapObject heapObject;
  char16_t* fileName;  // the base name followed by ".dll", on the object's heap
  int32_t loadCount;
  void* module;        // null while not loaded
} BrokLibrary;

// The bare status 11 (no component, no failure bit) when the name cannot be
// built: so the library's callers tell it from the loader's words.
enum : QxResult { kBrokLibraryNameNoMemory = 11 };

QxResult BrokLibrary_Con(void* object, const char16_t* baseName);
QxResult BrokLibrary_Term(void* object);
void BrokLibrary_InitClass(void* object);
QxResult BrokLibrary_Load(void* object);
QxResult BrokLibrary_Unload(void* object);
QxResult BrokLibrary_GetSymbol(void* object, const char* name, void** function);
const BrokLibraryClass* BrokLibrary_GetClass(void);

}  // extern "C"
