// Interface queries: the library of an interface line is loaded on first use
// and kept in the class's module cache with the tables its entry handed out,
// so later queries for the same symbol and version load and call nothing.
#include <cstring>

#include "platform/plat_lasterror.h"
#include "runtime/broker_internal.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"

using namespace qx::broker;

namespace {

ModuleCacheEntry* cached(BrokerClass* c, const char* library) {
  uint32_t count = 0;
  srvspi_ArrayCount(&c->cache, &count);
  for (uint32_t i = 0; i < count; ++i) {
    void* p = nullptr;
    srvspi_ArrayAt(&c->cache, i, &p);
    auto* e = static_cast<ModuleCacheEntry*>(p);
    if (std::strcmp(e->library, library) == 0) return e;
  }
  return nullptr;
}

int symbolIndex(const ModuleCacheEntry* e, const char* symbol) {
  for (int i = 0; i < e->entryCount; ++i) {
    if (std::strcmp(e->symbols[i], symbol) == 0) return i;
  }
  return -1;
}

int versionIndex(const ModuleCacheEntry* e, int symbol, uint8_t version) {
  for (int i = 0; i < e->versionCount[symbol]; ++i) {
    if (e->versions[symbol][i] == version) return i;
  }
  return -1;
}

// Frees the record's names and closes its library; the close's result.
QxResult release(HeapHandle heap, ModuleCacheEntry* e) {
  heap_Free(heap, e->library);
  for (int i = 0; i < e->entryCount; ++i) heap_Free(heap, e->symbols[i]);
  QxResult r = e->module ? osspi_DynModClose(e->module) : 0;
  *e = ModuleCacheEntry{};
  return r;
}

// Loads the library from the configuration directory, else, when no copy is
// there, by its name alone. A copy that is there but fails to load (a
// dependency missing, its entry refusing) is reported rather than replaced
// by a same-named library from elsewhere.
QxResult load(BrokerClass* c, const char* library, ModuleCacheEntry* e) {
  HeapHandle heap = heapOf(c);
  e->library = qx::heapStrDup(heap, library);
  size_t n = std::strlen(c->directory) + std::strlen(library) + 1;
  auto* path = static_cast<char*>(heap_Alloc(heap, n));
  if (!e->library || !path) {
    heap_Free(heap, path);
    return qx::result(0x8150200A);
  }
  std::strcpy(path, c->directory);
  std::strcat(path, library);
  QxResult r = osspi_DynModOpen(c->resource, path, &e->module);
  heap_Free(heap, path);
  if (r == qx::result(0x80606014) && plat::lastError() == plat::error::kModuleNotFound)
    r = osspi_DynModOpen(c->resource, library, &e->module);
  if (r != 0) e->module = nullptr;
  return r;
}

// Resolves the symbol into the record when it is not there yet; the cache
// holds at most kBrokerCacheSymbols of them per library.
QxResult resolve(HeapHandle heap, ModuleCacheEntry* e, const char* symbol, int* index) {
  *index = symbolIndex(e, symbol);
  if (*index >= 0) return 0;
  if (e->entryCount == kBrokerCacheSymbols) return qx::result(0x8150200A);
  void* fn = nullptr;
  QxResult r = osspi_DynModObjLoad(e->module, symbol, &fn);
  if (r != 0) return r;
  char* copy = qx::heapStrDup(heap, symbol);
  if (!copy) return qx::result(0x8150200A);
  *index = e->entryCount++;
  e->symbols[*index] = copy;
  e->functions[*index] = reinterpret_cast<BrokerEntryFn>(fn);
  e->versionCount[*index] = 0;
  return 0;
}

// Asks the entry for the version's table and records it; the cache holds at
// most kBrokerCacheVersions versions per symbol.
QxResult fetchTable(ModuleCacheEntry* e, int symbol, uint8_t version, void** table) {
  int v = versionIndex(e, symbol, version);
  if (v >= 0) {
    *table = e->tables[symbol][v];
    return 0;
  }
  if (e->versionCount[symbol] == kBrokerCacheVersions) return qx::result(0x8150200A);
  void* t = nullptr;
  QxResult r = e->functions[symbol](version, &t);
  if (r != 0) return r;
  v = e->versionCount[symbol]++;
  e->versions[symbol][v] = version;
  e->tables[symbol][v] = t;
  *table = t;
  return 0;
}

QxResult tableFor(BrokerClass* c, const ConfigEntry* line, uint8_t version, void** table) {
  HeapHandle heap = heapOf(c);
  int symbol = -1;
  if (ModuleCacheEntry* e = cached(c, line->first)) {
    QxResult r = resolve(heap, e, line->second, &symbol);
    return r != 0 ? r : fetchTable(e, symbol, version, table);
  }
  // Not cached: loaded for this query, and closed again unless it succeeds.
  ModuleCacheEntry fresh{};
  QxResult r = load(c, line->first, &fresh);
  if (r == 0) r = resolve(heap, &fresh, line->second, &symbol);
  if (r == 0) r = fetchTable(&fresh, symbol, version, table);
  if (r == 0 && srvspi_ArrayAdd(&c->cache, &fresh) != 0) r = qx::result(0x8150200A);
  if (r != 0) release(heap, &fresh);
  return r;
}

}  // namespace

namespace qx::broker {

QxResult unloadLibraries(BrokerClass* c) {
  QxResult first = 0;
  uint32_t count = 0;
  srvspi_ArrayCount(&c->cache, &count);
  for (uint32_t i = 0; i < count; ++i) {
    void* p = nullptr;
    srvspi_ArrayAt(&c->cache, i, &p);
    QxResult r = release(heapOf(c), static_cast<ModuleCacheEntry*>(p));
    if (first == 0) first = r;
  }
  srvspi_ArrayClear(&c->cache);
  return first;
}

}  // namespace qx::broker

extern "C" {

QxResult brk_InterfaceQuery(BrokerObject* object, const char* interfaceName, uint8_t version, SafeHandle* instance,
                            void** table) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(table, sizeof *table)) != 0) return r;
  *table = nullptr;
  if (instance && (r = osspi_IsGoodWritePtr(instance, sizeof *instance)) != 0) return r;
  if (instance) safeh_GetNullHandle(instance);
  if ((r = osspi_IsGoodReadPtr(interfaceName, 1)) != 0) return r;
  BrokerClass* c = object->brokerClass;
  const ConfigEntry* line = findModule(c, interfaceName);
  if (!line) return qx::result(0x8150200D);
  if (!line->first || !line->second) return qx::result(0x81502014);
  void* t = nullptr;
  if ((r = tableFor(c, line, version, &t)) != 0) return r;
  auto create = t ? reinterpret_cast<BrokerCreateFn>(static_cast<void**>(t)[2]) : nullptr;
  if (instance && create) {
    r = create(object, heapOf(c), instance);
    if (r != 0) {
      safeh_GetNullHandle(instance);
      return r;
    }
  }
  *table = t;
  return 0;
}

QxResult brk_InterfaceRelease(BrokerObject*, void*) { return 0; }

}  // extern "C"
