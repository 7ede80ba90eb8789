// Broker classes: the init record, reading and parsing the configuration
// file, re-reading it, and closing.
#include <cstring>

#include "runtime/broker_config.h"
#include "runtime/broker_internal.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"

using namespace qx::broker;

namespace {

constexpr char kDefaultFileName[] = "qxconfig.ini";
constexpr char kStreamPrefix[] = "DATA.FILE:";

struct Location {
  uint32_t kind = 0;
  char* directory = nullptr;
  char* fileName = nullptr;
};

void freeLocation(HeapHandle heap, Location& l) {
  heap_Free(heap, l.directory);
  heap_Free(heap, l.fileName);
  l = Location{};
}

bool endsWithIni(const char* path) {
  size_t n = std::strlen(path);
  return n >= 4 && std::strcmp(path + n - 4, ".ini") == 0;
}

// Kind, directory and file name of an init record. The kind is a 16-bit
// value in its word, so the word's high half is not looked at. A path ending
// in ".ini" is split after its last backslash (without one, the directory is
// empty); any other path is the directory and the file is "qxconfig.ini".
QxResult readInit(HeapHandle heap, const BrokerInit* init, Location* out) {
  const uint16_t kind = init ? uint16_t(init->kind) : 0;
  if ((kind != 1 && kind != 2) || !init->path) return qx::result(0x81502001);
  Location l;
  l.kind = kind;
  const char* path = init->path;
  if (endsWithIni(path)) {
    const char* slash = std::strrchr(path, '\\');
    size_t dirLength = slash ? size_t(slash - path) + 1 : 0;
    l.directory = static_cast<char*>(heap_Alloc(heap, dirLength + 1));
    if (l.directory) {
      std::memcpy(l.directory, path, dirLength);
      l.directory[dirLength] = 0;
      l.fileName = qx::heapStrDup(heap, path + dirLength);
    }
  } else {
    l.directory = qx::heapStrDup(heap, path);
    if (l.directory) l.fileName = qx::heapStrDup(heap, kDefaultFileName);
  }
  if (!l.directory || !l.fileName) {
    freeLocation(heap, l);
    return qx::result(0x8150200A);
  }
  *out = l;
  return 0;
}

// The whole configuration file as a NUL-terminated heap copy.
QxResult readFile(BrokerClass* c, char** text, size_t* size) {
  HeapHandle heap = heapOf(c);
  size_t nameLength = sizeof kStreamPrefix - 1 + std::strlen(c->directory) + std::strlen(c->fileName);
  auto* name = static_cast<char*>(heap_Alloc(heap, nameLength + 1));
  if (!name) return qx::result(0x8150200A);
  std::strcpy(name, kStreamPrefix);
  std::strcat(name, c->directory);
  std::strcat(name, c->fileName);
  DataObject* data = nullptr;
  QxResult r = osspi_DataOpen(c->resource, name, &data);
  heap_Free(heap, name);
  if (r != 0) return r;
  void* bytes = nullptr;
  uint32_t mapped = 0;
  r = osspi_DataMap(data, 0, &mapped, &bytes);
  if (r == 0) {
    *text = static_cast<char*>(heap_Alloc(heap, size_t(mapped) + 1));
    if (*text) {
      std::memcpy(*text, bytes, mapped);
      (*text)[mapped] = 0;
      *size = mapped;
    } else {
      r = qx::result(0x8150200A);
    }
    osspi_DataUnmap(data, bytes);
  }
  osspi_DataClose(data);
  return r;
}

// Reads, normalises and parses the configuration into the entry lists.
QxResult readConfiguration(BrokerClass* c) {
  char* text = nullptr;
  size_t size = 0;
  QxResult r = readFile(c, &text, &size);
  if (r != 0) return r;
  if (size >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) {
    r = qx::result(0x81502001);  // stored as UTF-16
  } else {
    size_t length = 0;
    r = normalise(text, &length);
    if (r == 0) r = parseModules(heapOf(c), text, length, &c->modules, &c->tags);
  }
  heap_Free(heapOf(c), text);
  return r;
}

void freeLists(BrokerClass* c) {
  freeEntries(heapOf(c), c->modules);
  freeEntries(heapOf(c), c->tags);
  c->modules = c->tags = nullptr;
}

void setLocation(BrokerClass* c, const Location& l) {
  c->initKind = l.kind;
  c->directory = l.directory;
  c->fileName = l.fileName;
}

// Frees everything of a class that is being closed or was never opened.
void destroy(BrokerClass* c) {
  HeapHandle heap = heapOf(c);
  freeLists(c);
  if (c->cache.record) srvspi_ArrayDeinit(&c->cache);
  heap_Free(heap, c->directory);
  heap_Free(heap, c->fileName);
  c->magic = 0;
  heap_Free(heap, c);
}

}  // namespace

namespace qx::broker {

QxResult checkClass(BrokerClass* c) {
  QxResult r = osspi_IsGoodWritePtr(c, sizeof(BrokerClass));
  if (r != 0) return r;
  if (c->magic != qx::kBrokerMagic) return qx::result(0x81502007);
  return InitRsrcFunction(c->resource, &c->record);
}

}  // namespace qx::broker

extern "C" {

QxResult brk_ClassOpen(ResourceHandle resource, const BrokerInit* init, uintptr_t user, BrokerClass** out) {
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) return r;
  r = osspi_IsGoodWritePtr(out, sizeof *out);
  if (r != 0) return r;
  auto* c = static_cast<BrokerClass*>(heap_Calloc(record->heap, 1, sizeof(BrokerClass)));
  if (!c) return qx::result(0x8150200A);
  c->resource = resource;
  c->record = record;
  c->user = user;
  Location l;
  r = readInit(record->heap, init, &l);
  if (r == 0) {
    setLocation(c, l);
    r = srvspi_ArrayInit(resource, sizeof(ModuleCacheEntry), &c->cache);
  }
  if (r == 0) r = readConfiguration(c);
  if (r != 0) {
    destroy(c);
    return r;
  }
  c->magic = qx::kBrokerMagic;
  *out = c;
  return 0;
}

QxResult brk_ClassUpdate(BrokerClass* c) {
  QxResult r = checkClass(c);
  if (r != 0) return r;
  freeLists(c);
  return readConfiguration(c);
}

QxResult brk_ClassFullUpdate(const BrokerInit* init, BrokerClass* c) {
  QxResult r = checkClass(c);
  if (r != 0) return r;
  Location l;
  if (init) {
    r = readInit(heapOf(c), init, &l);
    if (r != 0) return r;
  }
  r = unloadLibraries(c);
  freeLists(c);
  if (init) {
    heap_Free(heapOf(c), c->directory);
    heap_Free(heapOf(c), c->fileName);
    setLocation(c, l);
  }
  QxResult read = readConfiguration(c);
  return r != 0 ? r : read;
}

QxResult brk_ClassClose(BrokerClass* c) {
  QxResult r = checkClass(c);
  if (r != 0) return r;
  r = unloadLibraries(c);
  destroy(c);
  return r;
}

}  // extern "C"
