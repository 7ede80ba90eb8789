/*
 * Both clocks ask the fault layer for a fixed value first and read the host's clock only when
 * there is none.
 */
#include "platform/plat_clock.h"

#include <chrono>
#include <ctime>

namespace plat {

uint32_t tickCount() {
  if (const uint32_t* fixed = faults::fixedTickCount()) return *fixed;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The cast keeps the low 32 bits, so an interval must be computed as an unsigned 32-bit
  // difference to survive the wrap.
  return uint32_t(ms.count());
}

SystemTime systemTime() {
  if (const SystemTime* fixed = faults::fixedSystemTime()) return *fixed;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Taken from the same reading as the seconds, so the two parts belong to one instant.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  return SystemTime{uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_wday),
                    uint16_t(tm.tm_mday),        uint16_t(tm.tm_hour),    uint16_t(tm.tm_min),
                    uint16_t(tm.tm_sec),         uint16_t(ms)};
}

}  // namespace plat
