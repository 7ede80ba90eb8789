// C streams with result words. A null stream is refused rather than handed
// to the C library.
#include "runtime/qx_filespi.h"

#include "platform/plat_file.h"

extern "C" {

// Puts C stream calls behind result words, or behind -1, 0 or all ones where a call returns a
// number. Opening and measuring a stream go through the platform layer, while reading, writing,
// seeking, flushing and closing go to the C library.
QxResult filespi_fopen(uint32_t, const char* name, const char* mode, FILE** out) {
  if (!out) return qx::result(0x80606003);
  *out = plat::openStream(name, mode);
  return *out ? 0 : qx::result(0x80606003);
}

QxResult filespi_fclose(FILE* stream) {
  if (!stream || std::fclose(stream) != 0) return qx::result(0x80606103);
  return 0;
}

QxResult filespi_fflush(FILE* stream) {
  if (!stream || std::fflush(stream) != 0) return qx::result(0x80604010);
  return 0;
}

int filespi_fread(void* buffer, size_t size, size_t count, FILE* stream) {
  // A null buffer passes when there is nothing to read.
  if (!stream || (!buffer && size && count)) return -1;
  size_t n = std::fread(buffer, size, count, stream);
  // The error flag outlasts a call, so an earlier error still set on the stream also gives -1; end
  // of file just gives a short count.
  return std::ferror(stream) ? -1 : int(n);
}

size_t filespi_fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (!stream || (!buffer && size && count)) return 0;
  return std::fwrite(buffer, size, count, stream);
}

QxResult filespi_fseek(FILE* stream, long offset, int origin) {
  if (!stream || std::fseek(stream, offset, origin) != 0) return qx::result(0x80606104);
  return 0;
}

long filespi_ftell(FILE* stream) { return stream ? std::ftell(stream) : -1; }

uint32_t filespi_GetFileSize(FILE* stream) {
  uint64_t size = 0;
  // 0xFFFFFFFF is the failure answer, so 0xFFFFFFFE is the largest size reported.
  if (!plat::streamFileSize(stream, &size) || size > 0xFFFFFFFEu) return 0xFFFFFFFFu;
  return uint32_t(size);
}

QxResult filespi_rename(const char*, const char*) { return 0; }

QxResult filespi_remove(const char*) { return 0; }

}  // extern "C"
