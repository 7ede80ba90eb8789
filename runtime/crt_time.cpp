// Time conversions by the four-year rule: every year divisible by 4 is a
// leap year, which holds for the whole range of a 32-bit time.
#include <cstdio>

#include "platform/plat_clock.h"
#include "runtime/qx_crt.h"

namespace {

// Converts between broken-down time and seconds since 1970. osspi_time feeds the system clock
// through qx::timeToSeconds, and osspi_ctime turns the fields from qx::secondsToTime into text.
// Broken-down months count from 0 and years from 1900, and results returned by pointer live in
// static storage that the next call overwrites.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool leap(int yearSince1900) { return yearSince1900 % 4 == 0; }

// Rounds down rather than toward zero: floorDiv(-1, 86400) is -1, so the second before 1970 falls
// on the day before.
long floorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

namespace qx {

QxTime timeToSeconds(const BrokenDownTime& t) {
  // The month has to be checked before it indexes the table.
  if (t.month >= 12 || t.month < 0 || t.dayOfMonth <= 0) return -1;
  // The truncated quarter counts the leap days of past years: year 72 gives 1095 - 365 = 730 days,
  // year 73 gives 1461 - 365 = 1096.
  long days = long(t.year - 69) * 1461 / 4 + kDaysBeforeMonth[t.month] - 365;
  if (leap(t.year) && t.month > 1) ++days;
  long long seconds = (((days + t.dayOfMonth) * 24LL - 24 + t.hour) * 60 + t.minute) * 60 + t.second;
  return QxTime(uint32_t(seconds));
}

const BrokenDownTime* secondsToTime(QxTime seconds) {
  static BrokenDownTime t;
  long days = floorDiv(seconds, 86400);
  long rest = long(seconds) - days * 86400;
  t.second = int(rest % 60);
  t.minute = int(rest / 60 % 60);
  t.hour = int(rest / 3600);
  // Day 0 was a Thursday, 4; the second modulo keeps earlier days within 0 to 6.
  t.dayOfWeek = int(((days + 4) % 7 + 7) % 7);
  // Four-year blocks from 1968, a leap year: 1970-01-01 is day 731.
  long d = days + 731;
  long block = floorDiv(d, 1461);
  long inBlock = d - block * 1461;
  int year = 68 + int(block) * 4;
  // The block's first year has 366 days: day 731 leaves 365, so the year is 68 + 1 + 1 = 70 and
  // the day in it 0.
  if (inBlock >= 366) {
    inBlock -= 366;
    year += 1 + int(inBlock / 365);
    inBlock %= 365;
  }
  t.year = year;
  t.dayOfYear = int(inBlock);
  int month = 11;
  auto before = [&](int m) { return kDaysBeforeMonth[m] + (leap(year) && m > 1 ? 1 : 0); };
  while (month > 0 && before(month) > inBlock) --month;
  t.month = month;
  t.dayOfMonth = int(inBlock) - before(month) + 1;
  return &t;
}

}  // namespace qx

extern "C" {

QxTime osspi_time(QxTime* out) {
  plat::SystemTime now = plat::systemTime();
  qx::BrokenDownTime t{now.second, now.minute, now.hour, now.day, now.month - 1, now.year - 1900, now.dayOfWeek, 0};
  QxTime seconds = qx::timeToSeconds(t);
  if (out) *out = seconds;
  return seconds;
}

const char* osspi_ctime(const QxTime* seconds) {
  static char text[96];
  // The text stays empty for a null pointer or a field out of range.
  text[0] = '\0';
  if (!seconds) return text;
  const qx::BrokenDownTime* t = qx::secondsToTime(*seconds);
  if (t->dayOfWeek > 6 || t->month > 11 || t->dayOfMonth > 31 || t->hour > 24 || t->minute > 59 || t->second > 59)
    return text;
  std::snprintf(text, sizeof text, "%3s %3s %02d %02d:%02d:%02d %04d\n", kDayNames[t->dayOfWeek],
                kMonthNames[t->month], t->dayOfMonth, t->hour, t->minute, t->second, t->year + 1900);
  return text;
}

}  // extern "C"
