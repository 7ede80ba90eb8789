// The logging back end loaded as a library of its own ("logging.so"), with
// thin forwarders to its functions. Nothing in the server takes this way;
// the front end reaches the logging component through the broker.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_dynmod.h"
#include "sapi/synthesizer/logging/logfe.h"

namespace {

// Opens a logging library by name, looks up its logbe_ functions and forwards calls to them.
// logfe_LoadBackEnd builds a record holding the module, the class the library opened and a pointer
// for each function it found, and each forwarder takes that record as its first argument. A
// function the library lacks leaves a null pointer, and its forwarder then returns 0 without
// calling anything, as it does for a null record. Loading comes first and logfe_UnloadBackEnd
// last, since that closes the class, unloads the library and frees the record.
constexpr char kLibrary[] = "logging.so";

}  // namespace

// Filled only by logfe_LoadBackEnd. In a record handed to a caller ClassOpen and SetOutput are
// set; the other function pointers may be null and have to be tested before a call.
struct LogBackEnd {
  HeapHandle heap;
  DynModule* module;
  void* backEndClass;
  QxResult (*ClassOpen)(HeapHandle, CritsecClass, void**);
  QxResult (*ClassClose)(void*);
  QxResult (*Disable)(void*);
  QxResult (*Enable)(void*);
  QxResult (*GetEnabledModules)(void*, uint16_t*, uint32_t*);
  QxResult (*GetLevel)(void*, uint32_t*);
  QxResult (*GetOutputParams)(void*, LogFileParams*);
  QxResult (*GetOutputType)(void*, uint32_t*);
  QxResult (*ObjOpen)(void*, const char*, void**);
  QxResult (*ObjClose)(void*);
  QxResult (*OutBinary)(void*, const char*, uint32_t, const void*, uint32_t);
  QxResult (*OutText)(void*, const char*, uint32_t, const char*);
  QxResult (*SetLevel)(void*, uint32_t);
  QxResult (*SetEnabledModules)(void*, const uint16_t*, uint32_t);
  QxResult (*SetOutput)(void*, uint32_t, const LogFileParams*);
};

namespace {

// A failed lookup stores null instead of reporting an error, so the caller decides which symbols
// it cannot do without. Fn is deduced from the field, which makes the field's declared type the
// only statement of the function's signature.
template <class Fn>
void resolve(DynModule* module, const char* symbol, Fn* out) {
  void* p = nullptr;
  *out = osspi_DynModObjLoad(module, symbol, &p) == 0 ? reinterpret_cast<Fn>(p) : nullptr;
}

// Keeps a code only if its top bit is set: 0x84B02006 passes unchanged, while a result of 1
// becomes 0.
QxResult passOn(QxResult r) { return (r & 0x80000000u) ? r : 0; }
QxResult missingArgument() { return qx::result(0x84B02006); }

}  // namespace

extern "C" {

// On success *out owns the module and the open class until logfe_UnloadBackEnd; on failure after
// the first check it stays null and everything acquired so far is released. A null or empty
// directory leaves the bare library name for the system's own search.
QxResult logfe_LoadBackEnd(HeapHandle heap, CritsecClass lockClass, const char* directory, LogBackEnd** out) {
  if (!out) return missingArgument();
  *out = nullptr;
  char path[600];
  if (directory && *directory) {
    const size_t n = std::strlen(directory);
    const bool slash = directory[n - 1] == '/' || directory[n - 1] == '\\';
    // Room for the directory, a separator and the 11 bytes of the name with its NUL: 588
    // characters fill the 600 bytes exactly, 589 are refused. The separator is counted even when
    // the directory already ends in one.
    if (n + sizeof kLibrary + 1 > sizeof path) return missingArgument();
    std::memcpy(path, directory, n);
    size_t at = n;
    if (!slash) path[at++] = '/';
    std::memcpy(path + at, kLibrary, sizeof kLibrary);
  } else {
    std::memcpy(path, kLibrary, sizeof kLibrary);
  }
  auto* b = static_cast<LogBackEnd*>(heap_Calloc(heap, 1, sizeof(LogBackEnd)));
  if (!b) return qx::result(0x84B0200A);
  b->heap = heap;
  QxResult r = osspi_DynModOpen(ResourceHandle{}, path, &b->module);
  if (r != 0) {
    heap_Free(heap, b);
    return r;
  }
  resolve(b->module, "logbe_ClassOpen", &b->ClassOpen);
  // Here any non-zero result counts as failure, even one that passOn would turn into 0. A library
  // without logbe_ClassOpen gets the same code as a missing argument.
  r = b->ClassOpen ? b->ClassOpen(heap, lockClass, &b->backEndClass) : qx::result(0x84B02006);
  if (r == 0) {
    resolve(b->module, "logbe_ClassClose", &b->ClassClose);
    resolve(b->module, "logbe_Disable", &b->Disable);
    resolve(b->module, "logbe_Enable", &b->Enable);
    resolve(b->module, "logbe_GetEnabledModules", &b->GetEnabledModules);
    resolve(b->module, "logbe_GetLevel", &b->GetLevel);
    resolve(b->module, "logbe_GetOutputParams", &b->GetOutputParams);
    resolve(b->module, "logbe_GetOutputType", &b->GetOutputType);
    resolve(b->module, "logbe_ObjOpen", &b->ObjOpen);
    resolve(b->module, "logbe_ObjClose", &b->ObjClose);
    resolve(b->module, "logbe_OutBinary", &b->OutBinary);
    resolve(b->module, "logbe_OutText", &b->OutText);
    resolve(b->module, "logbe_SetLevel", &b->SetLevel);
    resolve(b->module, "logbe_SetEnabledModules", &b->SetEnabledModules);
    resolve(b->module, "logbe_SetOutput", &b->SetOutput);
    // The second compulsory symbol. The class is already open at this point, so it is closed here;
    // the module and the record are released by the common failure path below.
    if (!b->SetOutput) {
      if (b->ClassClose) b->ClassClose(b->backEndClass);
      r = qx::result(0x84B02006);
    }
  }
  if (r != 0) {
    osspi_DynModClose(b->module);
    heap_Free(heap, b);
    return r;
  }
  *out = b;
  return 0;
}

// Frees everything whatever ClassClose answers, and reports that answer at the end. Instances
// should be closed before this, because their functions go away with the library.
QxResult logfe_UnloadBackEnd(LogBackEnd* b) {
  if (!b) return 0;
  // Has to run while the library is still loaded, since the function's code lives in it.
  const QxResult r = b->ClassClose ? b->ClassClose(b->backEndClass) : 0;
  osspi_DynModObjUnload(b->module);
  osspi_DynModClose(b->module);
  heap_Free(b->heap, b);
  return passOn(r);
}

// The record is tested before the arguments, so without a back end even a null name gives 0, and
// *instance is left unwritten.
QxResult logfe_BackEndObjOpen(LogBackEnd* b, const char* name, void** instance) {
  if (!b || !b->ObjOpen) return 0;
  if (!name || !instance) return missingArgument();
  return passOn(b->ObjOpen(b->backEndClass, name, instance));
}

QxResult logfe_BackEndObjClose(LogBackEnd* b, void* instance) {
  if (!b || !b->ObjClose) return 0;
  return passOn(b->ObjClose(instance));
}

QxResult logfe_BackEndEnable(LogBackEnd* b, void* instance) {
  return b && b->Enable ? passOn(b->Enable(instance)) : 0;
}

QxResult logfe_BackEndDisable(LogBackEnd* b, void* instance) {
  return b && b->Disable ? passOn(b->Disable(instance)) : 0;
}

QxResult logfe_BackEndSetLevel(LogBackEnd* b, void* instance, uint32_t level) {
  return b && b->SetLevel ? passOn(b->SetLevel(instance, level)) : 0;
}

// A result of 0 does not prove that *level was written: nothing is stored when the back end or its
// function is absent.
QxResult logfe_BackEndGetLevel(LogBackEnd* b, void* instance, uint32_t* level) {
  if (!b || !b->GetLevel) return 0;
  return level ? passOn(b->GetLevel(instance, level)) : missingArgument();
}

// A null list is accepted with a count of 0, which lets a caller pass an empty list.
QxResult logfe_BackEndSetEnabledModules(LogBackEnd* b, void* instance, const uint16_t* modules, uint32_t count) {
  if (!b || !b->SetEnabledModules) return 0;
  return modules || count == 0 ? passOn(b->SetEnabledModules(instance, modules, count)) : missingArgument();
}

// Only count is required; a null modules array goes to the library as it is.
QxResult logfe_BackEndGetEnabledModules(LogBackEnd* b, void* instance, uint16_t* modules, uint32_t* count) {
  if (!b || !b->GetEnabledModules) return 0;
  return count ? passOn(b->GetEnabledModules(instance, modules, count)) : missingArgument();
}

QxResult logfe_BackEndSetOutput(LogBackEnd* b, void* instance, uint32_t type, const LogFileParams* params) {
  return b && b->SetOutput ? passOn(b->SetOutput(instance, type, params)) : 0;
}

QxResult logfe_BackEndGetOutputType(LogBackEnd* b, void* instance, uint32_t* type) {
  if (!b || !b->GetOutputType) return 0;
  return type ? passOn(b->GetOutputType(instance, type)) : missingArgument();
}

QxResult logfe_BackEndGetOutputParams(LogBackEnd* b, void* instance, LogFileParams* params) {
  if (!b || !b->GetOutputParams) return 0;
  return params ? passOn(b->GetOutputParams(instance, params)) : missingArgument();
}

// The text goes out as finished text with no arguments after it, unlike logfe_OutText, which takes
// a printf format.
QxResult logfe_BackEndOutText(LogBackEnd* b, void* instance, const char* module, uint32_t level, const char* text) {
  if (!b || !b->OutText) return 0;
  return module && text ? passOn(b->OutText(instance, module, level, text)) : missingArgument();
}

// Null data is accepted only with a size of 0.
QxResult logfe_BackEndOutBinary(LogBackEnd* b, void* instance, const char* module, uint32_t level,
                                const void* data, uint32_t size) {
  if (!b || !b->OutBinary) return 0;
  return module && (data || size == 0) ? passOn(b->OutBinary(instance, module, level, data, size)) : missingArgument();
}

}  // extern "C"
