// Data objects over C streams and read-only file mappings.
#include <cstring>
#include <string>

#include "platform/plat_codepage.h"
#include "platform/plat_file.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_data.h"
#include "runtime/qx_rsrc.h"

namespace {

// Opens a named source as a C stream or a read-only mapping and hands out byte ranges of it.
// osspi_DataOpen cuts the prefix from the name to get the kind, and the later calls branch on the
// kind kept in the object. A stream range is a heap copy that osspi_DataUnmap frees; a mapped
// range points into the single view and ends with osspi_DataClose. The heap is looked up again
// through the stored resource handle, so that handle must stay usable until the close.
struct Prefix {
  const char* text;
  uint32_t kind;
};

// Tried in this order; the first found anywhere in the name is cut out.
constexpr Prefix kPrefixes[] = {{"DATA.FILE:", 1},   {"DATA.MMAP:", 2},    {"DATA.DYNMOD:", 3},
                                {"DATA.MEMORY:", 4}, {"DATA.MEMFILE:", 5}, {"DATA.USER:", 6}};

// "DATA.MMAP:a.dat" becomes "a.dat" with kind 2, and "dir/DATA.FILE:a.dat" becomes "dir/a.dat"
// with kind 1. A name without a prefix is left as it is and mapped.
uint32_t takeKind(std::string& name) {
  for (const Prefix& p : kPrefixes) {
    size_t at = name.find(p.text);
    if (at != std::string::npos) {
      name.erase(at, std::strlen(p.text));
      return p.kind;
    }
  }
  return kDataKindMapped;
}

QxResult openStream(DataObject* d, const std::string& name) {
  d->stream = plat::openStream(name.c_str(), "rb");
  return d->stream ? 0 : qx::result(0x80606003);
}

QxResult openMapped(DataObject* d, const std::string& name) {
  auto* file = plat::openFileForRead(plat::ansiToWide(name).c_str());
  if (!file) return qx::result(0x80606004);
  uint64_t size = 0;
  plat::FileMapping* mapping = nullptr;
  const void* view = nullptr;
  // A size word holds the file's size, so larger files are not mapped.
  if (plat::fileSize(file, &size) && size <= 0xFFFFFFFFu) mapping = plat::createReadOnlyMapping(file);
  if (mapping) view = plat::mapReadOnlyView(mapping);
  // A null view stands for a failure of any step above: the size query, the size limit, the
  // mapping or the view itself. What was opened by then is closed again.
  if (!view) {
    if (mapping) plat::closeMapping(mapping);
    plat::closeFile(file);
    return qx::result(0x80606004);
  }
  d->file = file;
  d->mapping = mapping;
  d->view = view;
  d->size = uint32_t(size);
  return 0;
}

// Kind 1: the bytes from the offset read into a heap buffer.
QxResult mapStream(DataObject* d, HeapHandle heap, uint32_t offset, uint32_t* size, void** out) {
  uint32_t wanted = *size;
  // Size 0 asks for everything from the offset on: with an end at 1000 and an offset of 200, 800
  // bytes are read.
  if (wanted == 0) {
    if (std::fseek(d->stream, 0, SEEK_END) != 0) return qx::result(0x80606104);
    long end = std::ftell(d->stream);
    if (end < 0) return qx::result(0x80606104);
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (uint64_t(offset) > uint64_t(end)) return qx::result(0x8060600F);
    if (uint64_t(end) - offset > 0xFFFFFFFFu) return qx::result(0x8060600A);
    wanted = uint32_t(uint64_t(end) - offset);
  }
  // Needed on both paths, since the size query leaves the stream at its end and earlier reads have
  // moved it.
  if (std::fseek(d->stream, long(offset), SEEK_SET) != 0) return qx::result(0x80606104);
  void* buf = heap_Alloc(heap, wanted);
  if (!buf) return qx::result(0x8060600A);
  size_t got = std::fread(buf, 1, wanted, d->stream);
  // A short read fails as a whole, where mapView would clip the size. The caller's size and
  // pointer are then left alone.
  if (got != wanted || std::ferror(d->stream)) {
    heap_Free(heap, buf);
    return qx::result(0x80606004);
  }
  *size = wanted;
  *out = buf;
  return 0;
}

// Kind 2: a pointer into the view, the size clipped to the end of the file.
QxResult mapView(DataObject* d, uint32_t offset, uint32_t* size, void** out) {
  // An offset equal to the size is refused too, so a success covers at least one byte.
  if (offset >= d->size) return qx::result(0x8060600F);
  uint32_t left = d->size - offset;
  // In a 1000-byte file, offset 900 with size 200 gives 100 bytes.
  if (*size == 0 || *size > left) *size = left;
  *out = const_cast<char*>(static_cast<const char*>(d->view) + offset);
  return 0;
}

}  // namespace

extern "C" {

QxResult osspi_DataOpen(ResourceHandle resource, const char* name, DataObject** out) {
  if (!out) return qx::result(0x80606006);
  *out = nullptr;
  if (!name) return qx::result(0x80606006);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(resource, &rec)) return r;
  // Zeroed memory leaves the handles that the chosen kind doesn't use as null.
  auto* d = static_cast<DataObject*>(heap_Calloc(rec->heap, 1, sizeof(DataObject)));
  if (!d) return qx::result(0x8060600A);
  d->resource = resource;
  std::string rest = name;
  d->kind = takeKind(rest);
  QxResult r;
  if (d->kind == kDataKindStream) {
    r = openStream(d, rest);
  } else if (d->kind == kDataKindMapped) {
    r = openMapped(d, rest);
  } else if (d->kind == 3 && rest.find('@') == std::string::npos) {
    r = qx::result(0x80606007);
  } else {
    r = qx::result(0x80606001);
  }
  if (r != 0) {
    heap_Free(rec->heap, d);
    return r;
  }
  *out = d;
  return 0;
}

QxResult osspi_DataClose(DataObject* data) {
  if (!data) return qx::result(0x80606007);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(data->resource, &rec)) return r;
  QxResult r = 0;
  if (data->kind == kDataKindStream) {
    // The C library lets a stream go even when its close fails, so the
    // stream is forgotten either way and a second close cannot reach it.
    FILE* stream = data->stream;
    data->stream = nullptr;
    if (stream && std::fclose(stream) != 0) return qx::result(0x80606103);
  } else if (data->kind == kDataKindMapped) {
    // The view goes before its mapping and the mapping before the file, the reverse of openMapped.
    // The first error is the one reported, and the object is freed even then, so a mapped object
    // must not be closed twice.
    if (!plat::unmapView(data->view)) r = qx::result(0x80606100);
    if (!plat::closeMapping(static_cast<plat::FileMapping*>(data->mapping)) && r == 0) r = qx::result(0x80606103);
    plat::closeFile(static_cast<plat::File*>(data->file));
  } else {
    return qx::result(0x80606001);
  }
  heap_Free(rec->heap, data);
  return r;
}

// `size` goes in as the wanted length and comes back as the length delivered.
QxResult osspi_DataMap(DataObject* data, uint32_t offset, uint32_t* size, void** out) {
  if (!data || !size || !out) return qx::result(0x80606007);
  ResourceRecord* rec = nullptr;
  if (QxResult r = InitRsrcFunction(data->resource, &rec)) return r;
  if (data->kind == kDataKindStream) return mapStream(data, rec->heap, offset, size, out);
  if (data->kind == kDataKindMapped) return mapView(data, offset, size, out);
  return qx::result(0x80606001);
}

// For a mapped object this releases nothing, because the view serves all its ranges until the
// close.
QxResult osspi_DataUnmap(DataObject* data, void* pointer) {
  if (!data || !pointer) return qx::result(0x80606007);
  if (data->kind == kDataKindStream) {
    ResourceRecord* rec = nullptr;
    if (QxResult r = InitRsrcFunction(data->resource, &rec)) return r;
    heap_Free(rec->heap, pointer);
  }
  return 0;
}

}  // extern "C"
