#include "sapi/recognizer/transcription/phone_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sapi/recognizer/phone_table_file.h"
#include "tests/support/test_support.h"

namespace {

using qtest::PhoneTableEntry;
using qtest::phoneTableBytes;

constexpr SPPHONEID a = 10, b = 11, c = 12, d = 13;

// A parsed table over bytes the test keeps.
struct Table {
  explicit Table(std::string b) : bytes(std::move(b)) {
    ok = table.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::string bytes;
  PhoneTable table;
  bool ok = false;
};

std::string converted(const PhoneTable* table, std::vector<SPPHONEID> ids, HRESULT* hr) {
  ids.push_back(0);
  ConvertedPronunciation out;
  *hr = ConvertPronunciation(table, ids.data(), &out);
  std::string bytes(reinterpret_cast<const char*>(out.bytes), out.length);
  FreeConverted(&out);
  return bytes;
}

TEST(PhoneTable, LongestMatchWithoutBacktracking) {
  const Table t(phoneTableBytes(3, 4, {{{a}, "A"}, {{a, b}, "AB"}, {{a, b, d}, "x"}, {{c}, "C"}, {{d, a, b}, "DAB"}}));
  ASSERT_TRUE(t.ok);
  struct Case {
    std::vector<SPPHONEID> ids;
    HRESULT result;
    std::string bytes;
  };
  const Case cases[] = {
      {{a, b, c}, S_OK, std::string("ABC\0\0", 5)},  // {a, b} is longer than {a}
      {{a}, S_OK, std::string("A\0\0", 3)},
      {{c, a}, S_OK, std::string("CA\0\0", 4)},
      {{d, a, b}, S_OK, std::string("DAB\0\0", 5)},
      {{d, a}, kNoPhoneConversion, ""},   // {d, a, b} begins with d a; {d, a} itself is no entry
      {{b}, kNoPhoneConversion, ""},      // no key begins with b
      {{}, S_OK, std::string("\0\0", 2)},
  };
  for (const Case& k : cases) {
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(converted(&t.table, k.ids, &hr), k.bytes);
    EXPECT_EQ(hr, k.result);
  }
}

TEST(PhoneTable, PrefixProbeDoesNotFallBack) {
  // {a, b} begins with a, so the match is one id long, and {a} is no entry.
  const Table t(phoneTableBytes(2, 2, {{{a, b}, "x"}, {{c}, "y"}}));
  ASSERT_TRUE(t.ok);
  HRESULT hr = S_OK;
  EXPECT_EQ(converted(&t.table, {a, c}, &hr), "");
  EXPECT_EQ(hr, kNoPhoneConversion);
}

TEST(PhoneTable, EnginePhonemesWrittenAsPhoneIds) {
  struct Case {
    std::vector<SPPHONEID> pronunciation;
    HRESULT result;
    std::string bytes;
  };
  const Case cases[] = {
      {{0xE2B8, 0xE261, 0xE262}, S_OK, std::string("ab\0\0", 4)},
      {{0xE2B8, 0x0061}, kNoPhoneConversion, ""},
      {{0xE2B8, 0xE361}, kNoPhoneConversion, ""},
      {{0xE2B9, 0xE261, 0xE200, 0xE200}, S_OK, std::string("a\0\0", 3)},
      {{0xE2B9, 0xE261}, S_OK, "a"},  // no terminators of its own, none added
      {{0xE2B8}, S_OK, std::string("\0\0", 2)},
      {{0xE2BA, 0xE261}, kNoPhoneConversion, ""},
      {{0x8000}, kNoPhoneConversion, ""},
  };
  for (const Case& k : cases) {
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(converted(nullptr, k.pronunciation, &hr), k.bytes);
    EXPECT_EQ(hr, k.result);
  }
  HRESULT hr = S_OK;
  EXPECT_EQ(converted(nullptr, {a}, &hr), "");
  EXPECT_EQ(hr, kNoPhoneTable);
}

TEST(PhoneTable, EveryLengthIsCheckedAgainstTheFile) {
  const std::string good = phoneTableBytes(2, 3, {{{a}, "A"}, {{b}, "BB"}});
  EXPECT_TRUE(Table(good).ok);
  EXPECT_TRUE(Table(phoneTableBytes(1, 1, {})).ok);  // an empty table converts nothing
  // Output room follows the longest text the table holds, not its value width.
  const Table vast(phoneTableBytes(0x40000000, 0x7FFFFFFF, {}));
  ASSERT_TRUE(vast.ok);
  HRESULT hr = S_OK;
  EXPECT_EQ(converted(&vast.table, std::vector<SPPHONEID>(64, a), &hr), "");
  EXPECT_EQ(hr, kNoPhoneConversion);

  std::string more = good;
  more[4] = 3;  // three entries in the room of two
  std::string huge = good;
  huge[7] = char(0x80);  // a count whose product with the entry size overflows 32 bits
  std::string wide = good;
  wide[11] = char(0x40);  // a key width beyond the file
  std::string noKey = good;
  noKey[8] = 0;
  std::string noValue = good;
  noValue[12] = 0;
  std::string unterminated = phoneTableBytes(1, 2, {{{a}, "AB"}});
  for (const std::string& bad : {good.substr(0, 15), good.substr(0, good.size() - 1), more, huge, wide, noKey,
                                 noValue, unterminated}) {
    Table t(bad);
    EXPECT_FALSE(t.ok);
    EXPECT_FALSE(t.table.Loaded());
  }
}

class PhoneTableFile : public qtest::PlatformTest {
 protected:
  qtest::ScratchPlatform scratch;
};

TEST_F(PhoneTableFile, ConvertorOpenAnswersTheLoad) {
  scratch.root().write("phones.tbl", phoneTableBytes(1, 2, {{{a}, "A"}}));
  scratch.root().write("bad.tbl", "short");
  Sapi5PhoneIDToQXPlusConvertor good(u"\\phones.tbl");
  EXPECT_EQ(good.Open(), S_OK);
  ASSERT_NE(good.Table(), nullptr);
  const SPPHONEID ids[] = {a, a, 0};
  ConvertedPronunciation out;
  EXPECT_EQ(ConvertSapiPhoneIds(good.Table(), ids, &out), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.bytes), out.length), std::string("AA\0\0", 4));
  FreeConverted(&out);
  EXPECT_EQ(good.Close(), S_OK);
  EXPECT_EQ(good.Table(), nullptr);

  Sapi5PhoneIDToQXPlusConvertor missing(u"\\none.tbl");
  EXPECT_EQ(missing.Open(), kPhoneTableMissing);
  EXPECT_EQ(missing.Table(), nullptr);
  Sapi5PhoneIDToQXPlusConvertor bad(u"\\bad.tbl");
  EXPECT_EQ(bad.Open(), E_FAIL);
  EXPECT_EQ(bad.Table(), nullptr);
}

}  // namespace
