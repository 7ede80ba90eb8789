#include "sapi/recognizer/wrappers/data_file.h"

#include <cstdio>
#include <new>

#include "platform/plat_crt.h"
#include "platform/plat_file.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_virtualmem.h"
#include "runtime/qx_edition.h"

namespace {

constexpr HRESULT kFileNotFound = HRESULT(0x80070002u);

HRESULT lastErrorResult() {
  const uint32_t error = plat::lastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

void* allocateBlock(size_t size) {
  if (qx::kCe5) return plat::crtMalloc(size ? size : 1);
  return plat::virtualAlloc(nullptr, size, plat::kMemReserve | plat::kMemCommit, plat::kPageReadWrite);
}

void freeBlock(uint16_t kind, void* data) {
  if (kind == kDataFileVirtual) plat::virtualFree(data, 0, plat::kMemRelease);
  else if (kind == kDataFileCrt) plat::crtFree(data);
}

// The text after the last backslash.
const char16_t* baseName(const char16_t* path) {
  const char16_t* base = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'\\') base = p + 1;
  return base;
}

}  // namespace

HRESULT LoadDataFile(const char16_t* path, DataFileRecord** record, uint32_t* size) {
  *record = nullptr;
  *size = 0;
  FILE* file = path ? plat::openStreamWide(path, u"rb") : nullptr;
  if (!file) return qx::kCe5 ? E_FAIL : kFileNotFound;
  const uint16_t kind = qx::kCe5 ? kDataFileCrt : kDataFileVirtual;
  HRESULT hr = S_OK;
  void* data = nullptr;
  uint64_t bytes = 0;
  if (!plat::streamFileSize(file, &bytes) || bytes > UINT32_MAX) {
    hr = E_FAIL;
  } else if (!(data = allocateBlock(size_t(bytes)))) {
    hr = E_OUTOFMEMORY;
  } else if (std::fread(data, 1, size_t(bytes), file) != bytes) {
    hr = E_FAIL;
  } else if (!(*record = new (std::nothrow) DataFileRecord{nullptr, nullptr, data, kind})) {
    hr = E_OUTOFMEMORY;
  }
  std::fclose(file);
  if (FAILED(hr)) {
    if (data) freeBlock(kind, data);
    return hr;
  }
  *size = uint32_t(bytes);
  return S_OK;
}

HRESULT MapDataFile(const char16_t* path, bool readOnly, bool named, DataFileRecord** record, uint32_t* size) {
  *record = nullptr;
  *size = 0;
  plat::File* file =
      path ? plat::createFileForMapping(path, readOnly ? plat::kGenericRead : plat::kGenericRead | plat::kGenericWrite)
           : nullptr;
  if (!file) return kFileNotFound;
  plat::FileMapping* mapping =
      plat::createFileMapping(file, readOnly ? plat::kPageReadOnly : plat::kPageReadWrite, 0, named ? baseName(path) : nullptr);
  HRESULT hr = S_OK;
  uint64_t bytes = 0;
  void* view = nullptr;
  if (!mapping || !plat::fileSize(file, &bytes)) {
    hr = lastErrorResult();
  } else if (bytes > UINT32_MAX) {
    hr = E_FAIL;
  } else if (!(view = plat::mapViewOfFile(mapping, readOnly ? plat::kFileMapRead : plat::kFileMapWrite, 0, 0))) {
    hr = lastErrorResult();
  } else if (!(*record = new (std::nothrow) DataFileRecord{file, mapping, view, kDataFileMapped})) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    if (view) plat::unmapView(view);
    if (mapping) plat::closeMapping(mapping);
    plat::closeFile(file);
    return hr;
  }
  *size = uint32_t(bytes);
  return S_OK;
}

void FreeDataFile(DataFileRecord* record) {
  if (!record) return;
  if (record->kind == kDataFileMapped) {
    plat::unmapView(record->data);
    plat::closeMapping(record->mapping);
    plat::closeFile(record->file);
  } else {
    freeBlock(record->kind, record->data);
  }
  delete record;
}

void WriteDataFile(const char16_t* path, const void* data, size_t size) {
  FILE* file = path ? plat::openStreamWide(path, u"wb") : nullptr;
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}
