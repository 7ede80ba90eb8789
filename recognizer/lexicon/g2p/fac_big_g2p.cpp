// FacBigG2P: a BigG2P over the plug-in library of a language.
#include <cstring>

#include "recognizer/lexicon/g2p/g2p.h"
#include "runtime/qx_heap.h"

namespace {

// Builds a BigG2P on a plug-in library chosen by language code, and keeps that library loaded for
// as long as the object needs it. Both constructors go through construct, which checks the code,
// composes the library name, loads it, takes the function table from its entry and hands that
// table to BigG2P_Con. The table and the code behind it belong to the library, so the instance
// must be closed before the library is unloaded; construct and FacBigG2P_Term both keep that
// order.
FacBigG2P* self(void* object) { return static_cast<FacBigG2P*>(object); }

QxResult outOfMemory() { return qx::result(0x85F0200A); }

const char16_t kLibraryStem[] = u"qolmg2p";
const char16_t kPaxelLibraryStem[] = u"paxelg2p";
constexpr size_t kCodeUnits = 3;

bool isAsciiAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The characters that become part of the library's path must not be able to
// lead anywhere else: three letters or digits.
bool validCode(const char16_t* code) {
  if (!code) return false;
  for (size_t i = 0; i < kCodeUnits; ++i) {
    // A NUL is no letter or digit, so a code shorter than three characters fails here before
    // anything past its end is read. Characters after the third are not looked at.
    if (!isAsciiAlnum(code[i])) return false;
  }
  return true;
}

// A null text counts as empty, which is how a missing directory drops out of the library name.
size_t units(const char16_t* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// The directory (or nothing), the stem and the lower-cased code, on the shared heap.
char16_t* libraryName(HeapHandle heap, const char16_t* directory, const char16_t* stem, const char16_t* code) {
  const size_t dirUnits = units(directory), stemUnits = units(stem);
  // For the code "ENU" without a directory this is 0 + 7 + 3 = 10 units, giving "qolmg2penu" in a
  // block of 11 units with the NUL.
  const size_t total = dirUnits + stemUnits + kCodeUnits;
  auto* name = static_cast<char16_t*>(heap_Alloc(heap, (total + 1) * sizeof(char16_t)));
  if (!name) return nullptr;
  if (dirUnits) std::memcpy(name, directory, dirUnits * sizeof(char16_t));
  std::memcpy(name + dirUnits, stem, stemUnits * sizeof(char16_t));
  for (size_t i = 0; i < kCodeUnits; ++i) name[dirUnits + stemUnits + i] = lower(code[i]);
  name[total] = 0;
  return name;
}

// A loaded library object for the name, or the failure.
QxResult loadLibrary(HeapHandle heap, const char16_t* name, BrokLibrary** out) {
  void* lib = HeapObject__Alloc(heap, sizeof(BrokLibrary));
  if (!lib) return outOfMemory();
  QxResult r = BrokLibrary_Con(lib, name);
  if (r == 0) r = ooc::classAs<BrokLibraryClass>(lib)->library.Load(lib);
  if (r != 0) {
    // The caller receives the library only on success, so a failed one is deleted here.
    HeapObject__Delete(lib);
    return r;
  }
  *out = static_cast<BrokLibrary*>(lib);
  return 0;
}

// The plug-in's table from the loaded library.
QxResult pluginTable(BrokLibrary* lib, const G2pPlugin** table) {
  void* entry = nullptr;
  QxResult r = ooc::classAs<BrokLibraryClass>(lib)->library.GetSymbol(lib, "g2p_GetInterface", &entry);
  if (r != 0) return r;
  return reinterpret_cast<G2pGetInterface>(entry)(kG2pInterfaceVersion, table);
}

void unload(BrokLibrary* lib) {
  ooc::classAs<BrokLibraryClass>(lib)->library.Unload(lib);
  HeapObject__Delete(lib);
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
// Differs from the BigG2P table in its Term, which also unloads the library, and in GetLanguage,
// which is abstract there.
constexpr ApiG2PClass FacBigG2P_Class = {
    {sizeof(FacBigG2P), &BigG2P_Class.desc, "FacBigG2P"},
    ooc::heapSlotsWithTerm(FacBigG2P_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ApiG2P_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, BigG2P_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {BigG2P_Transcribe, BigG2P_GetResultLength, BigG2P_GetResultCount, BigG2P_GetResult, BigG2P_ReleaseResult,
     ApiG2P_GetTranscriptions, ApiG2P_FreeTranscriptions, FacBigG2P_GetLanguage, ApiG2P_GetPronunciationList,
     ApiG2P_FreePronunciationList, offsetof(ApiG2P, g2pIface)}};

const ClassDescriptor* FacBigG2P_GetClass(void) { return &FacBigG2P_Class.desc; }
#endif

}  // extern "C"

namespace {

QxResult construct(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode,
                   const char16_t* directory, const char16_t* stem) {
  // Until the plug-in is open the object is a bare heap object, which a
  // caller may delete after a failure.
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  if (!validCode(languageCode)) return qx::result(0x85F02007);
  const HeapHandle heap = ooc::heapOf(object);
  char16_t* name = libraryName(heap, directory, stem, languageCode);
  if (!name) return outOfMemory();
  BrokLibrary* lib = nullptr;
  r = loadLibrary(heap, name, &lib);
  // The name is needed only until the load has been tried, so it is freed before the result is
  // looked at, on success and failure alike.
  heap_Free(heap, name);
  if (r != 0) return r;
  const G2pPlugin* table = nullptr;
  r = pluginTable(lib, &table);
  if (r == 0) r = BigG2P_Con(object, factory, resource, table);
  if (r != 0) {
    // BigG2P_Con closes any instance it opened before it fails, so no plug-in call is outstanding
    // when the library goes.
    unload(lib);
    return r;
  }
  FacBigG2P* s = self(object);
  s->library = lib;
  // The code is kept in the caller's spelling: "ENU" stays "ENU" here although the library name
  // uses "enu".
  for (size_t i = 0; i < kCodeUnits; ++i) s->language[i] = languageCode[i];
  s->language[kCodeUnits] = 0;
  // Installed last: until now the object has the BigG2P class, whose Term knows nothing of the
  // library, so the failure path above is the only one that unloads it.
  g2p::installFacBigClass(s);
  return 0;
}

}  // namespace

extern "C" {

QxResult FacBigG2P_Con(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode,
                       const char16_t* directory) {
  return construct(object, factory, resource, languageCode, directory, kLibraryStem);
}

QxResult FacBigG2P_ConPaxel(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode) {
  return construct(object, factory, resource, languageCode, nullptr, kPaxelLibraryStem);
}

QxResult FacBigG2P_Term(void* object) {
  QxResult r = BigG2P_Term(object);
  // A failure may mean that the instance is still open, so the library stays loaded and Term can
  // be tried again.
  if (r != 0) return r;
  FacBigG2P* s = self(object);
  if (s->library) unload(s->library);
  s->library = nullptr;
  return 0;
}

const char16_t* FacBigG2P_GetLanguage(void* object) { return self(object)->language; }

}  // extern "C"

#if !QX_EDITION_CE5
void g2p::installFacBigClass(FacBigG2P* s) {
  s->big.api.asr.baseIface = &FacBigG2P_Class.base;
  s->big.api.g2pIface = &FacBigG2P_Class.g2p;
  ooc::setClass(s, &FacBigG2P_Class);
}
#endif
