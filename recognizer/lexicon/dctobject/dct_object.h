#pragma once
// DctObject: the engine API object for one dictionary of the dictionary
// service (edct.h): the built-in dictionary of the language data or a user
// dictionary loaded from a file. It translates between the service's
// entries and PublicTranscription elements, and offers lookup and
// inspection through the Dct interface (id 12) and editing and saving
// through DctEdit (id 13). The engine factory and the lexicon object create
// it and delete it; it owns its dictionary and its language copy.
//
// Public types and the service's content and representation:
//   1 <-> content 0, representation 0 (phoneme strings)
//   2 <-> content 1, representation 1 (user words)
//   4 <-> content 2, representation 3; representation 2 (UTF-8) read too
//   8 <-> content 3, representation 1 (speech units)
// A public type outside these is refused with 0x85F02402, a service entry
// of another pairing with 0x85F02000.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/lexicon/dictionary/edct.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_edition.h"

extern "C" {

enum {
  kDctInterfaceId = 12,
  kDctEditInterfaceId = 13,
  kDctFormatBinary = 0,  // any other format value reads text
  kDctModeEditable = 0,
  kDctModeView = 1,  // binary data read in place: it must outlive the object
};

// A public sub-dictionary description, also the lookup filter (null
// language or model name: that part of the filter admits everything).
typedef struct DctSubDctDesc {
  uint32_t type;
  const char16_t* language;
  const char* modelName;
  const char* engineName;
  uint32_t pos;
} DctSubDctDesc;

// What GetInfo writes at the front of its buffer; the language text (UTF-16
// with its NUL) follows it, and `language` points to it (null without one).
typedef struct DctInfo {
  const char16_t* language;
  uint32_t keyCount;
  uint32_t valueCount;
} DctInfo;

#if QX_EDITION_CE5
// The CE 5 edition's Dct interface: editing and saving are in it (there is
// no DctEdit interface), and there are no sub-dictionary descriptions.
typedef struct DctIface {
  uintptr_t offset;
  QxResult (*Save)(void* object, uint32_t text, uint32_t flags, void* buffer, uint32_t* size);
  QxResult (*AddEntry)(void* object, const char16_t* key, const PublicTranscription* element);
  QxResult (*DeleteEntry)(void* object, const char16_t* key);
  QxResult (*Lookup)(void* object, const char16_t* key, const DctSubDctDesc* filter, PublicTranscription** array,
                     uint32_t* count);
  QxResult (*FreeEntries)(void* object, PublicTranscription* array);
  QxResult (*GetInfo)(void* object, void* buffer, uint32_t* size);
  QxResult (*GetKeys)(void* object, void* buffer, uint32_t* count, uint32_t* size);
  QxResult (*Merge)(void* object, void* other);
} DctIface;

typedef struct DctObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    DctIface dct;
  } own;
} DctObjectClass;

extern DctObjectClass DctObject_Class;
#else
// The Dct interface (id 12).
typedef struct DctIface {
  // The key's values admitted by the filter (null: all) as one block of
  // elements; an absent key is success with count 0 and a null array.
  QxResult (*Lookup)(void* object, const char16_t* key, const DctSubDctDesc* filter, PublicTranscription** array,
                     uint32_t* count);
  // A null array does nothing.
  QxResult (*FreeEntries)(void* object, PublicTranscription* array);
  // A DctInfo and the language text; the size needed is always written
  // back, a buffer too small for it gets 0x85F02009.
  QxResult (*GetInfo)(void* object, void* buffer, uint32_t* size);
  // Every key in the iterator's order: a pointer per key at the front, the
  // texts packed backwards from the end of the size needed. The size is
  // always written back; a buffer too small gets 0x85F02009 and no count.
  QxResult (*GetKeys)(void* object, void* buffer, uint32_t* count, uint32_t* size);
  QxResult (*GetSubDctInfo)(void* object, DctSubDctDesc** array, uint32_t* count);
  QxResult (*FreeSubDctInfo)(void* object, DctSubDctDesc* array, uint32_t count);
  uintptr_t offset;
} DctIface;

// The DctEdit interface (id 13).
typedef struct DctEditIface {
  // Text (flags must be 0, else 0x85F02007): the text format in the host's
  // byte order; a buffer too small gets 0x85F02009 with the whole text's
  // size, a buffer it fits keeps the caller's size word. Binary: the
  // service's binary save with the flags. A null buffer asks for the size.
  QxResult (*Save)(void* object, uint32_t text, uint32_t flags, void* buffer, uint32_t* size);
  // The element's language must be the dictionary's (0x85F02401).
  QxResult (*AddEntry)(void* object, const char16_t* key, const PublicTranscription* element);
  QxResult (*DeleteEntry)(void* object, const char16_t* key);
  // Adds every entry of another DctObject of the same language (0x85F02401).
  QxResult (*Merge)(void* object, void* other);
  uintptr_t offset;
} DctEditIface;

typedef struct DctObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  DctIface dct;
  DctEditIface edit;
} DctObjectClass;

extern const DctObjectClass DctObject_Class;
#endif

typedef struct DctObject {
  AsrObject asr;
  const DctIface* dctIface;
#if !QX_EDITION_CE5
  const DctEditIface* editIface;
#endif
  char16_t* language;  // owned copy, or null
  EdctHandle dictionary;
} DctObject;

// Opens the dictionary: without data an empty editable one (a language code
// is needed unless the format is text and the mode 0; mode 1 0x85F02403);
// binary data through the service with the mode (the language given, or
// the first sub-dictionary's); text data (mode 0 only) imported, the
// encoding taken from its byte-order mark (FF FE, FE FF, EF BB BF) or, with
// none, UTF-8 unless the text holds a zero byte (UTF-16 in the host's
// order). Every sub-dictionary must carry the one language (0x85F02401);
// none known afterwards 0x85F0240F. Missing data sizes 0x80002007. A failed
// construction keeps nothing open: the storage may be freed, or deleted.
QxResult DctObject_Con(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode,
                       uint32_t format, void* data, const uint32_t* size, uint32_t mode);
// Closes the dictionary (a failure is returned and the object kept).
QxResult DctObject_Term(void* object);
void* DctObject_GetInterface(void* object, uint32_t id);
int DctObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* DctObject_GetClass(void);

QxResult DctObject_Lookup(void* object, const char16_t* key, const DctSubDctDesc* filter,
                          PublicTranscription** array, uint32_t* count);
QxResult DctObject_FreeEntries(void* object, PublicTranscription* array);
QxResult DctObject_GetInfo(void* object, void* buffer, uint32_t* size);
QxResult DctObject_GetKeys(void* object, void* buffer, uint32_t* count, uint32_t* size);
QxResult DctObject_GetSubDctInfo(void* object, DctSubDctDesc** array, uint32_t* count);
QxResult DctObject_FreeSubDctInfo(void* object, DctSubDctDesc* array, uint32_t count);

QxResult DctObject_Save(void* object, uint32_t text, uint32_t flags, void* buffer, uint32_t* size);
QxResult DctObject_AddEntry(void* object, const char16_t* key, const PublicTranscription* element);
QxResult DctObject_DeleteEntry(void* object, const char16_t* key);
QxResult DctObject_Merge(void* object, void* other);

}  // extern "C"

namespace dct {

// Equal texts, an absent text being the same as an empty one.
inline bool sameText(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
inline bool sameText(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Makes a constructed object a DctObject: its class and interface fields.
void installClass(DctObject* s);

// The Dct interface's methods through the interface pointer a consumer holds.
inline const DctIface& methods(const void* iface) { return *ooc::interfaceTable<DctIface>(iface); }
inline void* objectOf(const void* iface) { return ooc::interfaceObject<DctIface>(iface); }

}  // namespace dct
