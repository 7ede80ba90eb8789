// Data files named in the configuration, opened and mapped through the
// data-object family; and the calls the broker carries without a function.
#include <cstring>

#include "runtime/broker_internal.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"

using namespace qx::broker;

namespace {

// "DATAFILE" reads through a stream, "DATAMMAP" maps; anything else names a
// library's data, which the data-object family refuses.
const char* prefixFor(const char* kind) {
  if (std::strcmp(kind, "DATAFILE") == 0) return "DATA.FILE:";
  if (std::strcmp(kind, "DATAMMAP") == 0) return "DATA.MMAP:";
  return "DATA.DYNMOD:";
}

// prefix + directory + file, with "@" + the kind for a library's data.
char* dataName(HeapHandle heap, const char* prefix, const char* directory, const ConfigEntry* line) {
  bool dynmod = std::strcmp(prefix, "DATA.DYNMOD:") == 0;
  size_t n = std::strlen(prefix) + std::strlen(directory) + std::strlen(line->first) +
             (dynmod ? 1 + std::strlen(line->second) : 0) + 1;
  auto* name = static_cast<char*>(heap_Alloc(heap, n));
  if (!name) return nullptr;
  std::strcpy(name, prefix);
  std::strcat(name, directory);
  std::strcat(name, line->first);
  if (dynmod) {
    std::strcat(name, "@");
    std::strcat(name, line->second);
  }
  return name;
}

QxResult openNamed(const BrokerClass* c, const char* prefix, const char* directory, const ConfigEntry* line,
                   DataObject** out) {
  char* name = dataName(heapOf(c), prefix, directory, line);
  if (!name) return qx::result(0x8150200A);
  QxResult r = osspi_DataOpen(c->resource, name, out);
  heap_Free(heapOf(c), name);
  return r;
}

}  // namespace

extern "C" {

QxResult brk_DataOpen(BrokerObject* object, const char* dataName, DataObject** out) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(out, sizeof *out)) != 0) return r;
  *out = nullptr;
  if ((r = osspi_IsGoodReadPtr(dataName, 1)) != 0) return r;
  const BrokerClass* c = object->brokerClass;
  const ConfigEntry* line = findModule(c, dataName);
  if (!line || !line->first || !line->second) return qx::result(0x81502014);
  const char* prefix = prefixFor(line->second);
  r = openNamed(c, prefix, "", line, out);
  if (r != 0) r = openNamed(c, prefix, c->directory, line, out);
  return r;
}

QxResult brk_DataClose(BrokerObject* object, DataObject* data) {
  QxResult r = checkObject(object);
  return r != 0 ? r : osspi_DataClose(data);
}

QxResult brk_DataMap(BrokerObject* object, DataObject* data, uint32_t offset, uint32_t size, void** out) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(out, sizeof *out)) != 0) return r;
  *out = nullptr;
  uint32_t mapped = size;
  if ((r = osspi_DataMap(data, offset, &mapped, out)) != 0) return r;
  // The caller is not told the size mapped, so a range that the data does
  // not hold whole is refused rather than handed out short.
  if (size != 0 && mapped < size) {
    osspi_DataUnmap(data, *out);
    *out = nullptr;
    return qx::result(0x8150200F);
  }
  return 0;
}

QxResult brk_DataUnmap(BrokerObject* object, DataObject* data, void* pointer) {
  QxResult r = checkObject(object);
  return r != 0 ? r : osspi_DataUnmap(data, pointer);
}

QxResult brk_DataMapEx(BrokerObject*, DataObject*, uint32_t, uint32_t*, void**) { return 0; }

QxResult brk_InfoQuery(BrokerObject*, const char*, char**) { return qx::result(0x81502001); }

QxResult brk_InfoRelease(BrokerObject*, char*) { return qx::result(0x81502001); }

}  // extern "C"
