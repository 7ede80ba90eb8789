#pragma once
// What the broker's class, query, interface and data calls share.
#include "runtime/qx_broker.h"

namespace qx::broker {

// Checks a class (writable over the whole record and carrying the magic)
// and refreshes its resource record.
QxResult checkClass(BrokerClass* brokerClass);
// Checks an object and its class; 0x81502007 when either is not one.
QxResult checkObject(BrokerObject* object);

inline HeapHandle heapOf(const BrokerClass* c) { return c->record->heap; }

// Closes every cached library and empties the cache; the first failure.
QxResult unloadLibraries(BrokerClass* brokerClass);

// The value (second value) of the tag line that wins for the component key
// and tag name, or null when none does; `found` tells the two apart.
const char* findTag(const BrokerClass* c, const char* componentKey, const char* tagName, bool* found);

// The module entry whose key equals `key` exactly, or null.
const ConfigEntry* findModule(const BrokerClass* c, const char* key);

}  // namespace qx::broker
