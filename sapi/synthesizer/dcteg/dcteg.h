#pragma once
// The user-dictionary component dcteg: loads user dictionaries in the
// dictionary service's binary or text format from files, from URLs through
// an outside network object registered as "INET", or from memory; keeps them
// in a search order; and answers the core's word lookups (dcteg_Lookup) with
// a pronunciation or a replacement text in the engine's character set. A
// broker component (key "dcteg"), also opened directly by the engine's
// process state, one object per engine object, registered in that object's
// registry as "WORD_DCTEG".
#include <cstdint>

#include "runtime/qx_broker.h"
#include "runtime/qx_types.h"

extern "C" {

enum { kDctegClassTag = 751, kDctegObjectTag = 752, kDctegDictionaryTag = 753 };

// Where a dictionary comes from: a file path or URL (name), or memory (no
// name, data and size). The mime type names the format.
typedef struct DctegSource {
  const char* name;
  const void* data;
  uint32_t size;
  const char* mimeType;
  SafeHandle stream;  // a stream whose properties a URL fetch starts from, or null
} DctegSource;

// The caller's fallback for words no dictionary holds: non-negative = found.
typedef int32_t (*DctegLookupCallback)(void* user, const char* word, uint16_t* size, char* text);

typedef struct DctegInterface {
  uintptr_t reserved[2];
  QxResult (*ClassOpen)(BrokerObject* broker, HeapHandle heap, SafeHandle* out);
  QxResult (*ClassClose)(SafeHandle cls);
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, SafeHandle* out);
  QxResult (*ObjClose)(SafeHandle object);
  QxResult (*DctLoad)(SafeHandle object, const DctegSource* source, SafeHandle* out);
  QxResult (*DctUnload)(SafeHandle object, SafeHandle dictionary);
  QxResult (*SetLookupCallBack)(SafeHandle object, DctegLookupCallback callback, void* user);
  QxResult (*DctReload)(SafeHandle object, SafeHandle dictionary);
  QxResult (*DctEnable)(SafeHandle object, SafeHandle dictionary, uint32_t position);
  QxResult (*DctDisable)(SafeHandle object, SafeHandle dictionary);
  QxResult (*DctDisableAll)(SafeHandle object);
  QxResult (*Lookup)(ResourceRecord* record, const char* word, uint16_t* size, char* text);
} DctegInterface;

// Versions 0 and 1; any other 0x8DC3E001.
QxResult dcteg_GetInterface(uint32_t version, void** table);

QxResult dcteg_ClassOpen(BrokerObject* broker, HeapHandle heap, SafeHandle* out);
QxResult dcteg_ClassClose(SafeHandle cls);
QxResult dcteg_ObjOpen(SafeHandle cls, ResourceHandle resource, SafeHandle* out);
QxResult dcteg_ObjClose(SafeHandle object);
QxResult dcteg_DctLoad(SafeHandle object, const DctegSource* source, SafeHandle* out);
QxResult dcteg_DctUnload(SafeHandle object, SafeHandle dictionary);
QxResult dcteg_SetLookupCallBack(SafeHandle object, DctegLookupCallback callback, void* user);
QxResult dcteg_DctReload(SafeHandle object, SafeHandle dictionary);
QxResult dcteg_DctEnable(SafeHandle object, SafeHandle dictionary, uint32_t position);
QxResult dcteg_DctDisable(SafeHandle object, SafeHandle dictionary);
QxResult dcteg_DctDisableAll(SafeHandle object);
// 0 found, 0x05002001 not found, 0x85002000 failure. *size: the text's
// capacity on entry, its length on return.
QxResult dcteg_Lookup(ResourceRecord* record, const char* word, uint16_t* size, char* text);

}  // extern "C"

namespace dcteg {

inline constexpr char kBinaryMime[] = "application/edct-bin-dictionary";
inline constexpr char kTextMime[] = "application/edct-text-dictionary";
inline constexpr char kOctetMime[] = "application/octet-stream";
inline constexpr char kRegistryName[] = "WORD_DCTEG";
inline constexpr QxResult kNotFound = 0x05002001;
// The largest dictionary taken from the network object.
inline constexpr uint32_t kMaxFetchedBytes = 16u << 20;

}  // namespace dcteg
