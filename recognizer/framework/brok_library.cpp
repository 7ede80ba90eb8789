// The dynamic library wrapper over the platform's library loader.
#include "recognizer/framework/brok_library.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/plat_dynlib.h"
#include "platform/plat_lasterror.h"
#include "runtime/qx_heap.h"

namespace {

BrokLibrary* self(void* object) { return static_cast<BrokLibrary*>(object); }

// Shared answer for a missing module, a null name or an unknown symbol in GetSymbol, and for a
// library the platform fails to free in Unload.
QxResult notFound() { return qx::result(0x81502014); }

// The platform's last error after a failed load, as a result word.
QxResult loadFailure(uint32_t lastError) {
  // Both not-found codes collapse into one word, and an error without a case becomes the general
  // 0x81502000.
  switch (lastError) {
    case plat::error::kOutOfMemory:
      return qx::result(0x8150200A);
    case plat::error::kModuleNotFound:
    case plat::error::kLibraryNotFound:
      return qx::result(0x8150201C);
    case plat::error::kLibraryInitFailed:
      return qx::result(0x8150201B);
    case plat::error::kInvalidLibrary:
      return qx::result(0x8150201D);
    default:
      return qx::result(0x81502000);
  }
}

}  // namespace

extern "C" {

constexpr BrokLibraryClass BrokLibrary_Class = {{sizeof(BrokLibrary), &HeapObject_Class.desc, "BrokLibrary"},
                                                ooc::heapSlotsWithTerm(BrokLibrary_Term),
                                                {BrokLibrary_Load, BrokLibrary_Unload, BrokLibrary_GetSymbol}};

const ClassDescriptor* BrokLibrary_GetClass(void) { return &BrokLibrary_Class.desc; }

// The fields are cleared and the class is set before anything of this class can fail. After a null
// base name or a failed allocation, Term therefore finds a null fileName and has no name to free.
QxResult BrokLibrary_Con(void* object, const char16_t* baseName) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  BrokLibrary* lib = self(object);
  lib->fileName = nullptr;
  lib->loadCount = 0;
  lib->module = nullptr;
  ooc::setClass(object, &BrokLibrary_Class);
  if (!baseName) return qx::result(0x81502006);
  // Built on the shared heap only, so that running out of memory answers a
  // result word instead of throwing through the C interface.
  static constexpr char16_t kSuffix[] = u".dll";
  const size_t base = std::char_traits<char16_t>::length(baseName);
  // std::size counts the suffix's terminator, hence the - 1: a base name of 3 units gives 3 + 4 =
  // 7, and 8 units are allocated.
  const size_t length = base + std::size(kSuffix) - 1;
  lib->fileName = static_cast<char16_t*>(heap_Alloc(OOC_GetHeap(), (length + 1) * sizeof(char16_t)));
  if (!lib->fileName) return qx::result(0x8150200A);
  std::copy(baseName, baseName + base, lib->fileName);
  // std::end lies past the terminator, so this copy also ends the string.
  std::copy(std::begin(kSuffix), std::end(kSuffix), lib->fileName + base);
  return 0;
}

// Releases only the name; the module and the load count are left to Unload.
QxResult BrokLibrary_Term(void* object) {
  BrokLibrary* lib = self(object);
  if (lib->fileName) heap_Free(OOC_GetHeap(), lib->fileName);
  lib->fileName = nullptr;
  return HeapObject_Term(object);
}

// Only the first load reaches the platform. A failed one leaves the count at 0, so the next call
// tries again.
QxResult BrokLibrary_Load(void* object) {
  BrokLibrary* lib = self(object);
  if (lib->loadCount > 0) {
    ++lib->loadCount;
    return 0;
  }
  plat::Module* module = plat::loadLibrary(lib->fileName);
  // The error is read straight after the failed load, before another platform call can replace it.
  if (!module) return loadFailure(plat::lastError());
  lib->module = module;
  lib->loadCount = 1;
  return 0;
}

QxResult BrokLibrary_Unload(void* object) {
  BrokLibrary* lib = self(object);
  // The count before the decrement decides: after three loads, the first two unloads see 3 and 2
  // and just return, and the third sees 1 and frees the library.
  const int32_t was = lib->loadCount--;
  if (was != 1) return 0;
  const bool freed = plat::freeLibrary(static_cast<plat::Module*>(lib->module));
  // Cleared even when the platform reports a failed free, so GetSymbol refuses from here on.
  lib->module = nullptr;
  return freed ? 0 : notFound();
}

QxResult BrokLibrary_GetSymbol(void* object, const char* name, void** function) {
  if (!function) return qx::result(0x81502006);
  *function = nullptr;
  BrokLibrary* lib = self(object);
  if (!lib->module || !name) return notFound();
  const size_t length = std::strlen(name);
  auto* symbol = static_cast<char16_t*>(heap_Alloc(OOC_GetHeap(), (length + 1) * sizeof(char16_t)));
  if (!symbol) return qx::result(0x8150200A);
  // The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  // Running to i == length copies the terminator too.
  for (size_t i = 0; i <= length; ++i) symbol[i] = char16_t(static_cast<unsigned char>(name[i]));
  void* f = plat::getProcAddress(static_cast<plat::Module*>(lib->module), symbol);
  // Released before the result is tested, so a missing symbol does not leak the widened name.
  heap_Free(OOC_GetHeap(), symbol);
  if (!f) return notFound();
  *function = f;
  return 0;
}

}  // extern "C"
