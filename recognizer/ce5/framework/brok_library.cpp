// BrokLibrary of the older framework variant, over the platform's loader.
#include "recognizer/ce5/framework/brok_library.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/plat_dynlib.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

// Wraps a platform module in a framework object. The constructor only builds the file name; Load
// opens the module, GetSymbol looks functions up in it, and Unload closes it when the count
// returns to zero. The count and the module pointer change together: the pointer is set exactly
// while the count is above zero. Term frees the name and leaves the module alone, so loads are to
// be balanced by unloads before the object is deleted.
BrokLibraryClass g_libraryClass;

BrokLibrary* self(void* object) { return static_cast<BrokLibrary*>(object); }

QxResult failed() { return qx::result(0x81502014); }

}  // namespace

extern "C" {

const BrokLibraryClass* BrokLibrary_GetClass(void) { return &g_libraryClass; }

void BrokLibrary_InitClass(void* object) {
  ooc5::beginSetup(&g_libraryClass, sizeof g_libraryClass, object, sizeof(ClassDescriptor), sizeof(BrokLibrary),
                   "BrokLibrary", BrokLibrary_Term);
  g_libraryClass.library.GetSymbol = BrokLibrary_GetSymbol;
  g_libraryClass.library.Unload = BrokLibrary_Unload;
  g_libraryClass.library.Load = BrokLibrary_Load;
}

QxResult BrokLibrary_Con(void* object, const char16_t* baseName) {
  QxResult r = HeapObject_Con(object);
  if (r & 0x80000000u) return r;
  ooc5::installClass(object, &g_libraryClass, BrokLibrary_InitClass);
  BrokLibrary* lib = self(object);
  // Cleared before the first early return, so that Term can run on an object whose construction
  // failed.
  lib->fileName = nullptr;
  lib->loadCount = 0;
  lib->module = nullptr;
  if (!baseName) return qx::result(0x81502006);
  static constexpr char16_t kSuffix[] = u".dll";
  const size_t base = std::char_traits<char16_t>::length(baseName);
  // std::size counts the suffix's terminator, hence the minus 1: a base name of 3 characters gives
  // 3 + 5 - 1 = 7, and 8 units are allocated.
  const size_t length = base + std::size(kSuffix) - 1;
  lib->fileName = static_cast<char16_t*>(heap_Alloc(ooc5::heapOf(object), (length + 1) * sizeof(char16_t)));
  if (!lib->fileName) return kBrokLibraryNameNoMemory;
  std::copy(baseName, baseName + base, lib->fileName);
  // Copies the suffix with its terminator, which ends the joined string.
  std::copy(std::begin(kSuffix), std::end(kSuffix), lib->fileName + base);
  return 0;
}

QxResult BrokLibrary_Term(void* object) {
  BrokLibrary* lib = self(object);
  if (lib->fileName) heap_Free(ooc5::heapOf(object), lib->fileName);
  lib->fileName = nullptr;
  return HeapObject_Term(object);
}

QxResult BrokLibrary_Load(void* object) {
  BrokLibrary* lib = self(object);
  if (lib->loadCount > 0) {
    ++lib->loadCount;
    return 0;
  }
  if (!lib->fileName) return failed();
  plat::Module* module = plat::loadLibrary(lib->fileName);
  if (!module) return failed();
  // Stored only after the loader succeeded, so a failed load leaves the count at 0 and may be
  // tried again.
  lib->module = module;
  lib->loadCount = 1;
  return 0;
}

QxResult BrokLibrary_Unload(void* object) {
  BrokLibrary* lib = self(object);
  // An unload without a matching load fails here and cannot push the count below zero.
  if (lib->loadCount <= 0) return failed();
  if (--lib->loadCount != 0) return 0;
  const bool freed = plat::freeLibrary(static_cast<plat::Module*>(lib->module));
  // Forgotten even when the platform reports a failure, so the pointer agrees with the zero count
  // and the next Load starts afresh.
  lib->module = nullptr;
  return freed ? 0 : failed();
}

QxResult BrokLibrary_GetSymbol(void* object, const char* name, void** function) {
  if (!function) return qx::result(0x81502006);
  *function = nullptr;
  BrokLibrary* lib = self(object);
  if (!lib->module || !name) return failed();
  const size_t length = std::strlen(name);
  auto* symbol = static_cast<char16_t*>(heap_Alloc(ooc5::heapOf(object), (length + 1) * sizeof(char16_t)));
  if (!symbol) return failed();
  // Widens byte by byte, terminator included. Going through unsigned char prevents sign extension:
  // byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i <= length; ++i) symbol[i] = char16_t(static_cast<unsigned char>(name[i]));
  void* f = plat::getProcAddress(static_cast<plat::Module*>(lib->module), symbol);
  // Freed before the result is tested, so both outcomes release the copy.
  heap_Free(ooc5::heapOf(object), symbol);
  if (!f) return failed();
  *function = f;
  return 0;
}

}  // extern "C"
