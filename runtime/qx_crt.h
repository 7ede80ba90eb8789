#pragma once
// C-runtime functions the device's C library lacks: the time in seconds and
// as text, and (CE 6 edition) an environment lookup over the registry, a
// binary search, file removal by 16-bit name and a millisecond clock.
#include "runtime/qx_types.h"

extern "C" {

// Seconds since 1970-01-01 00:00:00, a signed 32-bit word as on the device
// (so it ends in January 2038).
typedef int32_t QxTime;

// The current time in seconds, also written to `out` when it is not null.
QxTime osspi_time(QxTime* out);
// "Thu Jan 01 00:00:00 1970\n" for 0; a static buffer, overwritten by the
// next call; the empty text for a null pointer or a field out of range.
const char* osspi_ctime(const QxTime* seconds);

#if !QX_EDITION_CE5
// The environment lookup (see qx::getenv): exported under this name so that
// it can never stand in for the C library's getenv in a host process.
char* wce_getenv(const char* name);
void* wce_bsearch(const void* key, const void* base, size_t count, size_t elementSize,
                  int (*compare)(const void* key, const void* element));
// 0 when the file was deleted, 1 otherwise.
int wce__wremove(const char16_t* name);
// The platform's millisecond tick count.
uint32_t wce_clock(void);
#endif

}  // extern "C"

namespace qx {

#if !QX_EDITION_CE5
// The value of an environment variable, read from the REG_SZ values of
// HKEY_LOCAL_MACHINE\SOFTWARE\Halvorin\Environment; null when absent, not a
// string, or too long for the 1024-byte result. The result is a static
// buffer that the next call overwrites.
inline char* getenv(const char* name) { return wce_getenv(name); }
#endif

// A broken-down time: years since 1900, months 0-11, days of the week from
// Sunday = 0, no time zone.
struct BrokenDownTime {
  int second, minute, hour, dayOfMonth, month, year, dayOfWeek, dayOfYear;
};

// -1 for a month of 12 or more or a day of month below 1.
QxTime timeToSeconds(const BrokenDownTime& t);
// A static result, overwritten by the next call.
const BrokenDownTime* secondsToTime(QxTime seconds);

}  // namespace qx
