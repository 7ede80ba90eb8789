/*
 * Checks the conversion between calendar dates and seconds since 1970 in both directions, the
 * fixed ctime text and the reading of the platform clock. The helper at() turns ordinary calendar
 * numbers into the structure that the conversion takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_faults.h"
#include "runtime/qx_crt.h"
#include "tests/support/test_support.h"

namespace {

class CrtTimeTest : public qtest::PlatformTest {};

// The structure counts months from 0 and years from 1900, so at(2000, 3, 1) holds month 2 and year
// 100. The last two fields stay 0, and the conversion gets its result without them.
qx::BrokenDownTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return qx::BrokenDownTime{second, minute, hour, day, month - 1, year - 1900, 0, 0};
}

TEST_F(CrtTimeTest, ConvertsDatesToSeconds) {
  // From 1970 to 2000 there are 10957 days; 31 for January and 29 for February bring 1 March 2000
  // to 11017. The 1972 case takes three whole years less one day to reach 31 December.
  struct Case {
    qx::BrokenDownTime t;
    QxTime seconds;
  } cases[] = {
      {at(1970, 1, 1), 0},
      {at(2000, 3, 1), 11017 * 86400},           // the leap day of 2000 counted
      {at(2000, 2, 29, 23, 59, 59), 11017 * 86400 - 1},
      {at(1972, 12, 31, 12, 30, 15), (365 + 366 + 365) * 86400 - 86400 + 12 * 3600 + 30 * 60 + 15},
      {at(2038, 1, 19, 3, 14, 7), 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(qx::timeToSeconds(c.t), c.seconds) << c.t.year << "-" << c.t.month;
}

TEST_F(CrtTimeTest, RefusesMonthAndDayOutOfRange) {
  // Month 13 is stored as 12, one past December's 11.
  EXPECT_EQ(qx::timeToSeconds(at(2000, 13, 1)), -1);
  EXPECT_EQ(qx::timeToSeconds(at(2000, 1, 0)), -1);
}

TEST_F(CrtTimeTest, BrokenDownTimeInvertsTheConversion) {
  for (QxTime s : {QxTime(0), QxTime(951782400) /* 2000-02-29 */, QxTime(1798761599), QxTime(0x7FFFFFFF)}) {
    const qx::BrokenDownTime* t = qx::secondsToTime(s);
    EXPECT_EQ(qx::timeToSeconds(*t), s);
  }
  const qx::BrokenDownTime* leapDay = qx::secondsToTime(951782400);
  EXPECT_EQ(leapDay->month, 1);
  EXPECT_EQ(leapDay->dayOfMonth, 29);
  // Counted from 0: 31 days of January and 28 of February come before it.
  EXPECT_EQ(leapDay->dayOfYear, 59);
  EXPECT_EQ(leapDay->dayOfWeek, 2);  // a Tuesday
}

TEST_F(CrtTimeTest, CtimeFormatsFixedText) {
  QxTime zero = 0;
  EXPECT_STREQ(osspi_ctime(&zero), "Thu Jan 01 00:00:00 1970\n");
  QxTime later = 11017 * 86400 + 13 * 3600 + 5 * 60 + 9;
  EXPECT_STREQ(osspi_ctime(&later), "Wed Mar 01 13:05:09 2000\n");
  EXPECT_STREQ(osspi_ctime(nullptr), "");
}

TEST_F(CrtTimeTest, TimeReadsThePlatformClock) {
  // The third number is the day of the week, 1 for Monday, and the day of the month follows it.
  // The 500 milliseconds at the end are dropped, not rounded up.
  plat::SystemTime now{2026, 12, 1, 21, 18, 48, 21, 500};
  plat::faults::setClock(nullptr, &now);
  QxTime out = 0;
  QxTime expected = qx::timeToSeconds(at(2026, 12, 21, 18, 48, 21));
  EXPECT_EQ(osspi_time(&out), expected);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(osspi_time(nullptr), expected);
}

}  // namespace
