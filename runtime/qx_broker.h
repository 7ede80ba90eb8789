#pragma once
// The component and data broker: a class reads the configuration file
// ("qxconfig.ini") and knows which libraries implement which interfaces,
// which files belong to which data names and which tags each component has;
// broker objects opened on it answer queries.
#include "runtime/qx_growarray.h"
#include "runtime/qx_osspi_data.h"
#include "runtime/qx_osspi_dynmod.h"
#include "runtime/qx_types.h"

extern "C" {

// The caller's record naming the configuration: a directory ending in a
// backslash, or the full path of a file whose name ends in ".ini".
typedef struct BrokerInit {
  uint32_t kind;  // 1 or 2, alike, in the low 16 bits
  const char* path;
  uint32_t reserved;
} BrokerInit;

// One line of the [Modules] section; heap copies, null for an empty value.
// The lists end with an all-null entry.
typedef struct ConfigEntry {
  char* key;
  char* second;
  char* first;
} ConfigEntry;

typedef struct BrokerObject BrokerObject;

// A library's interface entry: the function table for a version.
typedef QxResult (*BrokerEntryFn)(uint32_t version, void** table);
// Word 2 of a function table, when set: makes an instance of the component.
typedef QxResult (*BrokerCreateFn)(BrokerObject* object, HeapHandle heap, SafeHandle* out);

// Room of one library's cache record.
enum { kBrokerCacheSymbols = 10, kBrokerCacheVersions = 5 };

// One loaded library. The record keeps its own copies of the names, so that
// re-reading the configuration does not disturb it.
typedef struct ModuleCacheEntry {
  char* library;
  DynModule* module;
  uint16_t entryCount;
  char* symbols[kBrokerCacheSymbols];
  BrokerEntryFn functions[kBrokerCacheSymbols];
  uint16_t versionCount[kBrokerCacheSymbols];
  void* tables[kBrokerCacheSymbols][kBrokerCacheVersions];
  uint8_t versions[kBrokerCacheSymbols][kBrokerCacheVersions];
} ModuleCacheEntry;

typedef struct BrokerClass {
  uint32_t magic;  // kBrokerMagic once fully open
  ResourceHandle resource;
  ResourceRecord* record;  // refreshed at every call
  ConfigEntry* modules;    // interface and data lines, in file order
  ConfigEntry* tags;       // "tag@" lines, in file order
  uint32_t initKind;
  char* directory;  // configuration directory, with its trailing backslash
  uint32_t reserved;
  char* fileName;  // "qxconfig.ini" unless the init path named a file
  uintptr_t user;  // stored, never read
  GrowArray cache;  // of ModuleCacheEntry
} BrokerClass;

struct BrokerObject {
  uint32_t magic;  // kBrokerMagic
  BrokerClass* brokerClass;
  char* name;  // stored only
};

// One element of a component table: the tags' values, or "TAG is not
// avalable" for a tag the component lacks.
typedef struct ComponentNode {
  char* key;
  char* name;
  char* comptype;
  char* version;
  char* language;
  char* engine;
  struct ComponentNode* next;  // null for the last
} ComponentNode;

typedef struct TagCondition {
  const char* tag;
  const char* value;
} TagCondition;

QxResult brk_ClassOpen(ResourceHandle resource, const BrokerInit* init, uintptr_t user, BrokerClass** out);
QxResult brk_ClassUpdate(BrokerClass* brokerClass);
QxResult brk_ClassFullUpdate(const BrokerInit* init, BrokerClass* brokerClass);
QxResult brk_ClassClose(BrokerClass* brokerClass);

QxResult brk_ObjOpen(const char* name, BrokerClass* brokerClass, BrokerObject** out);
QxResult brk_ObjClose(BrokerObject* object);
QxResult brk_TagQuery(BrokerObject* object, const char* componentKey, const char* tagName, char** out);
QxResult brk_TagRelease(BrokerObject* object, char* value);
QxResult brk_ComponentTableQuery(BrokerObject* object, const char* keyPattern, ComponentNode** out);
QxResult brk_ComponentTableRelease(BrokerObject* object, ComponentNode* table);
QxResult brk_BrokerStringQuery(BrokerObject* object, const char* keyPattern, const TagCondition* conditions,
                               uint32_t conditionCount, char** out);
QxResult brk_BrokerStringRelease(BrokerObject* object, char* key);
QxResult brk_InterfaceQuery(BrokerObject* object, const char* interfaceName, uint8_t version, SafeHandle* instance,
                            void** table);
QxResult brk_InterfaceRelease(BrokerObject* object, void* table);
QxResult brk_DataOpen(BrokerObject* object, const char* dataName, DataObject** out);
QxResult brk_DataClose(BrokerObject* object, DataObject* data);
// Size 0 maps to the end of the data.
QxResult brk_DataMap(BrokerObject* object, DataObject* data, uint32_t offset, uint32_t size, void** out);
QxResult brk_DataUnmap(BrokerObject* object, DataObject* data, void* pointer);
QxResult brk_DataMapEx(BrokerObject* object, DataObject* data, uint32_t offset, uint32_t* size, void** out);
QxResult brk_InfoQuery(BrokerObject* object, const char* key, char** out);
QxResult brk_InfoRelease(BrokerObject* object, char* info);

}  // extern "C"

namespace qx {
inline constexpr uint32_t kBrokerMagic = 0x20202020;
inline constexpr char kTagMissing[] = "TAG is not avalable";
}  // namespace qx
