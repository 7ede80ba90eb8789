// Fetching the bytes of a named dictionary: from a file, or from a URL
// through the network object registered as "INET".
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_filespi.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/dcteg/dcteg_object.h"

namespace dcteg {

namespace {

bool isUrl(const char* name) { return std::strncmp(name, "http:", 5) == 0 || std::strncmp(name, "https:", 6) == 0; }

// Bytes a file reading allocates beyond the file's size.
constexpr uint32_t kFileSlack = 10;

QxResult readFile(Object* o, const char* name, const char* mimeType, uint8_t** data, uint32_t* size,
                  const char** format) {
  *format = canonicalMime(mimeType);
  if (!*format) return qx::result(0x85002416);
  FILE* f = nullptr;
  QxResult r = filespi_fopen(0, name, "rb", &f);
  if (r != 0) return r;
  const uint32_t length = filespi_GetFileSize(f);
  if (length == 0xFFFFFFFFu || length > 0xFFFFFFFFu - kFileSlack) {
    filespi_fclose(f);
    return qx::result(0x85002000);
  }
  auto* buffer = static_cast<uint8_t*>(heap_Calloc(o->record->heap, 1, length + kFileSlack));
  if (!buffer) {
    filespi_fclose(f);
    return qx::result(0x8500200A);
  }
  // The whole file, or the load fails: a short read is no dictionary.
  const int got = length ? filespi_fread(buffer, 1, length, f) : 0;
  filespi_fclose(f);
  if (got < 0 || uint32_t(got) != length) {
    heap_Free(o->record->heap, buffer);
    return qx::result(0x85002000);
  }
  *data = buffer;
  *size = length;
  return 0;
}

// A decimal text of the size property, or its number.
bool sizeOf(const InetValue& v, uint32_t* out) {
  if (v.type != kInetValueText) {
    *out = v.number;
    return true;
  }
  if (!v.text || !*v.text) return false;
  uint64_t n = 0;
  for (const char* p = v.text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + uint64_t(*p - '0');
    if (n > 0xFFFFFFFFu) return false;
  }
  *out = uint32_t(n);
  return true;
}

struct InetFetch {
  Object* o;
  ObjectRegistry* registry;
  RegisteredObject* inet;
  const InetInterface* api;
  SafeHandle request{};
  SafeHandle stream{};
  bool requestMade = false;
  bool streamOpen = false;
};

// Reads exactly `size` bytes of the stream: a stream that ends early fails.
QxResult readAll(InetFetch& f, uint8_t* buffer, uint32_t size) {
  uint32_t got = 0;
  while (got < size) {
    uint32_t n = size - got;
    const QxResult r = f.api->Read(f.inet->object, buffer + got, &n, f.stream);
    if (r & 0x80000000u) return r;
    if (n > size - got) return qx::result(0x85002000);
    got += n;
    if (r != 0 || n == 0) break;  // the stream's end
  }
  return got == size ? 0 : qx::result(0x85002000);
}

QxResult fetchInet(InetFetch& f, Dictionary* d, const char* url, const char* mimeType, SafeHandle stream,
                   uint8_t** data, uint32_t* size, const char** format) {
  Object* o = f.o;
  QxResult r = 0;
  if (stream.ptr) {
    if ((r = f.api->MapCopy(o->resource, stream, &f.request)) != 0) return r;
    f.requestMade = true;
  }
  if (d->infoMap.ptr) {
    // A reload: fetched only when changed since the stored validator.
    if (!f.requestMade) {
      if ((r = f.api->MapCreate(o->resource, &f.request)) != 0) return r;
      f.requestMade = true;
    }
    if ((r = f.api->PropertyCopy(f.request, "inet.openIfModified", d->infoMap, "inet.info.validator")) != 0)
      return r;
  } else if ((r = f.api->MapCreate(o->resource, &d->infoMap)) != 0) {
    d->infoMap = SafeHandle{};
    return r;
  }
  if ((r = f.api->Fetch(f.inet->object, url, 0, 0, f.request, d->infoMap, &f.stream)) != 0) return r;
  f.streamOpen = true;

  if (mimeType && *mimeType) {
    *format = isBinary(mimeType) ? kBinaryMime : isText(mimeType) ? kTextMime : kOctetMime;
  } else {
    InetValue v{};
    if ((r = f.api->MapGetProperty(d->infoMap, "inet.info.mimeType", &v)) != 0) return r;
    const char* text = v.type == kInetValueText ? v.text : nullptr;
    *format = isBinary(text) ? kBinaryMime : isText(text) ? kTextMime : kOctetMime;
    f.api->MapFreeParam(d->infoMap, &v);
  }
  InetValue v{};
  if ((r = f.api->MapGetProperty(d->infoMap, "inet.info.sizeBytes", &v)) != 0) return r;
  uint32_t bytes = 0;
  const bool known = sizeOf(v, &bytes);
  f.api->MapFreeParam(d->infoMap, &v);
  // The size comes from the network: it is capped, and all of it is read.
  if (!known || bytes == 0 || bytes > kMaxFetchedBytes) return qx::result(0x85002000);
  auto* buffer = static_cast<uint8_t*>(heap_Alloc(o->record->heap, bytes));
  if (!buffer) return qx::result(0x8500200A);
  if ((r = readAll(f, buffer, bytes)) != 0) {
    heap_Free(o->record->heap, buffer);
    return r;
  }
  *data = buffer;
  *size = bytes;
  return 0;
}

}  // namespace

QxResult fetch(Object* o, Dictionary* d, const char* name, const char* mimeType, SafeHandle stream,
               uint8_t** data, uint32_t* size, const char** format) {
  *data = nullptr;
  *size = 0;
  auto* registry = static_cast<ObjectRegistry*>(o->record->objectRegistry);
  RegisteredObject* inet = nullptr;
  const QxResult lookup = registry ? objc_GetObject(registry, "INET", &inet) : qx::result(0x85002000);
  if (lookup != 0 || !inet || !inet->interfaceTable) {
    if (lookup == 0) objc_ReleaseObject(registry, "INET");
    // No network object: a URL cannot be had, anything else is a file.
    if (isUrl(name)) return lookup != 0 ? lookup : qx::result(0x85002000);
    return readFile(o, name, mimeType, data, size, format);
  }
  InetFetch f{o, registry, inet, static_cast<const InetInterface*>(inet->interfaceTable)};
  QxResult r = fetchInet(f, d, name, mimeType, stream, data, size, format);
  if (f.streamOpen) f.api->Close(inet->object, f.stream);
  if (f.requestMade) f.api->MapDestroy(f.request);
  objc_ReleaseObject(registry, "INET");
  return r;
}

}  // namespace dcteg
