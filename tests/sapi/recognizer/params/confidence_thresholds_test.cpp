/*
 * Exercises a set of four confidence limits from construction through Open to reading and writing
 * them by property name. Low, normal and high must not descend, while the absolute rejection limit
 * is only held to its range. The three ordered limits are stored in units up to 10000 but set as
 * hundredths, so 50 becomes 5000; the rejection limit is set in stored units. Setters answer S_OK,
 * E_FAIL for a refused value, or S_FALSE for a name they don't know.
 */
#include <gtest/gtest.h>

#include "sapi/recognizer/params/confidence_thresholds.h"

namespace {

TEST(ConfidenceThresholds, OpenValidatesTheOrder) {
  CConfidenceThresholds defaults;
  EXPECT_EQ(defaults.Open(), S_OK);
  EXPECT_TRUE(defaults.IsOpened());
  EXPECT_EQ(defaults.Low(), 2000u);
  EXPECT_EQ(defaults.Normal(), 5000u);
  EXPECT_EQ(defaults.High(), 8000u);
  EXPECT_EQ(defaults.AbsoluteRejection(), 4000u);

  CConfidenceThresholds equal(3000, 3000, 3000, 0);
  EXPECT_EQ(equal.Open(), S_OK);

  // One pair is out of order in each: low 6000 above normal 5000, then normal 9000 above high
  // 8000. A failed Open must leave the object closed.
  for (CConfidenceThresholds* bad : {new CConfidenceThresholds(6000, 5000, 8000, 0),
                                     new CConfidenceThresholds(2000, 9000, 8000, 0)}) {
    EXPECT_EQ(bad->Open(), E_FAIL);
    EXPECT_FALSE(bad->IsOpened());
    EXPECT_TRUE(bad->IsClosed());
    delete bad;
  }
}

TEST(ConfidenceThresholds, PropertiesKeepOrderAndRange) {
  struct Case {
    const char16_t* name;
    int32_t value;
    HRESULT result;
  };
  // Each case starts from the defaults 20 / 50 / 80 and 4000.
  const Case cases[] = {
      {u"HighConfidenceThreshold", 40, E_FAIL},     // below normal
      {u"HighConfidenceThreshold", 50, S_OK},       // equal to normal
      {u"HighConfidenceThreshold", 100, S_OK},
      {u"HighConfidenceThreshold", 101, E_FAIL},    // beyond 10000
      {u"HighConfidenceThreshold", -1, E_FAIL},     // read unsigned: no product wraps
      {u"HighConfidenceThreshold", 42949673, E_FAIL},
      {u"NormalConfidenceThreshold", 81, E_FAIL},   // above high
      {u"NormalConfidenceThreshold", 19, E_FAIL},   // below low
      {u"NormalConfidenceThreshold", 20, S_OK},
      {u"LowConfidenceThreshold", 25, S_OK},
      {u"LowConfidenceThreshold", 51, E_FAIL},      // above normal
      {u"AbsoluteRejectionThreshold", 10000, S_OK},
      {u"AbsoluteRejectionThreshold", 10001, E_FAIL},
      {u"AbsoluteRejectionThreshold", -1, E_FAIL},
      {u"AbsoluteRejectionThreshold", 0, S_OK},
  };
  // The large value guards the range check against overflow: 42949673 times 100 is 4294967300,
  // which would wrap to 4 in 32 bits. A fresh object for each case keeps an accepted value from
  // shifting the bounds of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + 8) << " " << c.value);
    CConfidenceThresholds t;
    ASSERT_EQ(t.Open(), S_OK);
    EXPECT_EQ(t.SetProperty(c.name, c.value), c.result);
    int32_t read = 0;
    EXPECT_EQ(t.GetProperty(c.name, &read), S_OK);
    if (c.result == S_OK) {
      // The getter converts back to the property's own scale: high set to 100 is stored as 10000
      // and read as 100.
      EXPECT_EQ(read, c.value);
    } else {
      // A refused value changes nothing.
      EXPECT_EQ(t.Low(), 2000u);
      EXPECT_EQ(t.Normal(), 5000u);
      EXPECT_EQ(t.High(), 8000u);
      EXPECT_EQ(t.AbsoluteRejection(), 4000u);
      EXPECT_NE(read, c.value);
    }
  }
}

TEST(ConfidenceThresholds, UnknownPropertiesAreNotTheirs) {
  CConfidenceThresholds t;
  int32_t value = 7;
  // Names are case sensitive, and a null name is answered like an unknown one.
  EXPECT_EQ(t.SetProperty(u"highconfidencethreshold", 90), S_FALSE);
  EXPECT_EQ(t.SetProperty(nullptr, 90), S_FALSE);
  EXPECT_EQ(t.GetProperty(u"Accuracy", &value), S_FALSE);
  // An unknown name still clears the output, here from 7 to 0.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(t.High(), 8000u);
}

TEST(ConfidenceThresholds, HundredthsStayInRange) {
  uint32_t units = 1;
  EXPECT_TRUE(CConfidenceThresholds::FromHundredths(0, &units));
  EXPECT_EQ(units, 0u);
  EXPECT_TRUE(CConfidenceThresholds::FromHundredths(100, &units));
  EXPECT_EQ(units, 10000u);
  EXPECT_FALSE(CConfidenceThresholds::FromHundredths(101, &units));
  EXPECT_FALSE(CConfidenceThresholds::FromHundredths(0xFFFFFFFFu, &units));
  // Both refused calls left the output at the last good result.
  EXPECT_EQ(units, 10000u);

  CConfidenceThresholds copy;
  copy.CopyFrom(CConfidenceThresholds(1, 2, 3, 4));
  EXPECT_EQ(copy.Low() + copy.Normal() + copy.High() + copy.AbsoluteRejection(), 10u);
}

}  // namespace
