#pragma once
// The C stream functions with result words. Names are 8-bit (ANSI code page)
// Windows-style paths; see platform/plat_path.h for where they lead.
#include <cstdio>

#include "runtime/qx_types.h"

extern "C" {

QxResult filespi_fopen(uint32_t ignored, const char* name, const char* mode, FILE** out);
QxResult filespi_fclose(FILE* stream);
QxResult filespi_fflush(FILE* stream);
// Elements read; -1 when the stream reports an error.
int filespi_fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t filespi_fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
QxResult filespi_fseek(FILE* stream, long offset, int origin);
// The position; -1 for a stream that has none.
long filespi_ftell(FILE* stream);
// The size of the file behind the stream, not a result word; 0xFFFFFFFF when
// it cannot be told.
uint32_t filespi_GetFileSize(FILE* stream);
// These leave the file system as it is and answer 0.
QxResult filespi_rename(const char* from, const char* to);
QxResult filespi_remove(const char* name);

}  // extern "C"
