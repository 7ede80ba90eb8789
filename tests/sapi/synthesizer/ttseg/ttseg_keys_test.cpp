/*
 * Checks the string functions that take component keys such as "vf/enu/anna/full" apart and change
 * them. Most cases sit at a limit: the last length that fits a buffer, a wrong prefix, a missing
 * part. A function that cannot do its work returns false.
 */
#include <gtest/gtest.h>

#include <string>

#include "sapi/synthesizer/ttseg/ttseg_keys.h"

namespace {

using namespace ttseg;

TEST(TtsegKeysTest, Replacements) {
  char out[64];
  ASSERT_TRUE(replaceDocumentType("pp/text/enu", "email", out, sizeof out));
  EXPECT_STREQ(out, "pp/email/enu");
  // "pp/" and "/enu" take 7 characters, so 57 more and the NUL need 65 bytes and miss the buffer
  // by one; 56 need exactly 64.
  EXPECT_FALSE(replaceDocumentType("pp/text/enu", std::string(57, 't').c_str(), out, sizeof out));
  EXPECT_TRUE(replaceDocumentType("pp/text/enu", std::string(56, 't').c_str(), out, sizeof out));
  EXPECT_FALSE(replaceDocumentType("pp/text/enu", std::string(56, 't').c_str(), out, 63));  // no room for the NUL
  char wide[80];
  EXPECT_FALSE(replaceDocumentType("vf/text/enu", "email", out, sizeof out));
  ASSERT_TRUE(replaceVoice("vf/enu/anna/full", "bert", out, sizeof out));
  EXPECT_STREQ(out, "vf/enu/bert/full");
  // The result would have 7 + 51 + 5 = 63 characters and fit the 80 bytes, so the refusal does not
  // come from the size of the output.
  EXPECT_FALSE(replaceVoice("vf/enu/anna/full", std::string(51, 'v').c_str(), wide, sizeof wide));
  EXPECT_FALSE(replaceVoice("vf/enu", "bert", out, sizeof out));
}

TEST(TtsegKeysTest, Tests) {
  struct Case {
    const char* key;
    bool frequency;
  };
  // The whole last part has to be a known frequency: "w22" ends in one but is refused, and 44 is a
  // number but not accepted.
  for (const Case c : {Case{"vf/tl/enu/anna/22", true}, Case{"vf/tl/enu/anna/8", true}, Case{"vf/enu/anna/full", false},
                       Case{"vf/tl/enu/anna/w22", false}, Case{"vf/tl/enu/anna/44", false}})
    EXPECT_EQ(endsInFrequency(c.key), c.frequency) << c.key;
  // Case and the kind of key do not count, but a code of two letters is refused even against
  // itself.
  EXPECT_TRUE(sameLanguageCode("vf/ENU/anna/full", "pp/enu"));
  EXPECT_FALSE(sameLanguageCode("vf/enu/anna/full", "vf/deu/anna/full"));
  EXPECT_FALSE(sameLanguageCode("vf/en", "vf/en"));
  EXPECT_TRUE(sameVoice("vf/enu/Anna/full", "vf/deu/anna/red"));
  // The voice is compared as a whole part, so a name that merely begins with the other does not
  // match.
  EXPECT_FALSE(sameVoice("vf/enu/anna/full", "vf/enu/annabel/full"));
}

TEST(TtsegKeysTest, PartsReadAndWritten) {
  // The steps build on each other: each works on the key that the one before it left.
  char key[32] = "vf/enu/anna/full";
  ASSERT_TRUE(writeCode(key, "vf/", "deu"));
  EXPECT_STREQ(key, "vf/deu/anna/full");
  EXPECT_FALSE(writeCode(key, "lng/", "deu"));
  EXPECT_FALSE(writeCode(key, "vf/", "de"));
  char three[4];
  ASSERT_TRUE(readLastThree(key, three));
  EXPECT_STREQ(three, "ull");
  ASSERT_TRUE(writeLastThree(key, "xyz"));
  EXPECT_STREQ(key, "vf/deu/anna/fxyz");
  char part[8];
  ASSERT_TRUE(readLastComponent(key, part, sizeof part));
  EXPECT_STREQ(part, "fxyz");
  ASSERT_TRUE(readSecondLastComponent(key, part, sizeof part));
  EXPECT_STREQ(part, "anna");
  EXPECT_FALSE(readSecondLastComponent("full", part, sizeof part));
  // "fullfull" has 8 characters and needs 9 bytes with its NUL, one more than part has.
  EXPECT_FALSE(readLastComponent("vf/deu/anna/fullfull", part, sizeof part));  // does not fit
  ASSERT_TRUE(writeLastComponent(key, sizeof key, "red"));
  EXPECT_STREQ(key, "vf/deu/anna/red");
  // 12 characters up to the last slash, 20 more and the NUL make 33 bytes for a key of 32. The
  // refusal has to leave the key unchanged.
  EXPECT_FALSE(writeLastComponent(key, sizeof key, std::string(20, 'r').c_str()));
  EXPECT_STREQ(key, "vf/deu/anna/red");
}

}  // namespace
