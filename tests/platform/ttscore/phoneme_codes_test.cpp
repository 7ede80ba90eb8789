/*
 * Looks up phoneme names, some led by a stress mark, and compares their codes; "@" and "e#" share
 * 145, and an empty name gives 35.
 */
#include <gtest/gtest.h>

#include "platform/ttscore/phoneme_codes.h"

namespace {

TEST(PhonemeCodesTest, EspeakNamesToCoreCodes) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"h", 104}, {"@", 145}, {"'oU", 79}, {"l", 108}, {"_:", 35}, {"aI", 89}, {"tS", 83},
      {"N", 78},  {"i:", 105}, {",E", 69}, {"e#", 145}, {"Q", 35},  {"", 35},
  };
  for (auto [name, code] : cases) EXPECT_EQ(ttscore::phonemeCode(name), code) << name;
}

}  // namespace
