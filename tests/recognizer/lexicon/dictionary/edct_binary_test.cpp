// The binary dictionary format: layouts byte for byte, byte order and width,
// the scramble header, saving into a larger buffer, older versions, and
// truncated or corrupted data refused by both readers.
#include <gtest/gtest.h>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"

namespace {

using qtest::bytesEntry;
using qtest::word;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

constexpr size_t kPayload = 32;  // block header and chunk head

// Little-endian words, halves and bytes, for expected layouts.
struct Layout {
  Bytes b;
  Layout& w(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Layout& h(uint16_t v) { return bytes({uint8_t(v), uint8_t(v >> 8)}); }
  Layout& bytes(std::initializer_list<uint8_t> v) {
    b.insert(b.end(), v);
    return *this;
  }
  Layout& pad(size_t n) {
    while (b.size() % n) b.push_back(0xAA);
    return *this;
  }
  // Header of version 5 and three empty wide texts (the name, the
  // description and the reserved text), then the sub-dictionary offsets.
  Layout& header(uint32_t size, uint32_t keys, uint32_t values, std::initializer_list<uint32_t> subs) {
    w(0x05000005).w(size).w(0).w(keys).w(values).w(uint32_t(subs.size()));
    h(0).h(0).h(0).pad(4);
    for (uint32_t s : subs) w(s);
    return *this;
  }
};

// Chunk 256's payload, in either byte order.
Bytes payload(const Bytes& block) {
  const bool foreign = block[12 + 2] != 1;
  const uint32_t size = foreign ? __builtin_bswap32(word(block, 28)) : word(block, 28);
  return Bytes(block.begin() + kPayload, block.begin() + kPayload + size);
}

class BinaryTest : public qtest::DictionaryTest {
 protected:
  // Opens the bytes in a buffer of exactly their length and reads every
  // entry and the key "a": 0, or the first failure.
  QxResult tryOpen(Bytes bytes, uint32_t mode) {
    EdctHandle d{};
    QxResult r = edct_DctOpen(rsrc, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), mode, nullptr,
                              nullptr, &d);
    if (r != 0) {
      EXPECT_EQ(d.ptr, nullptr);
      return r;
    }
    EdctEntry* entries = nullptr;
    uint32_t count = 0;
    r = edct_DctLookup(d, u"a", nullptr, &entries, &count);
    if (r == edct::kKeyNotFound) r = 0;
    if (r == 0) {
      EXPECT_EQ(edct_DctFreeEntries(d, entries, count), 0u);
    }
    EdctHandle it{};
    EXPECT_EQ(edct_IterOpen(rsrc, d, &it), 0u);
    for (uint32_t end = 0; r == 0 && edct_IterIsEnd(it, &end) == 0 && !end; edct_IterNext(it)) {
      const char16_t* key = nullptr;
      r = edct_IterGetEntry(it, &key, &entries, &count, nullptr);
      for (uint32_t i = 0; r == 0 && i < count; ++i) touch(entries[i]);
    }
    EXPECT_EQ(edct_IterClose(it), 0u);
    EXPECT_EQ(edct_DctClose(d), 0u);
    return r;
  }

  static void touch(const EdctEntry& e) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < e.size; ++i) sum = sum + static_cast<const uint8_t*>(e.data)[i];
  }

  // A dictionary with three sub-dictionaries and a key with two values.
  EdctHandle filled() {
    EdctHandle d = open();
    add(d, u"a", bytesEntry("1"));
    add(d, u"a", bytesEntry("22"));
    add(d, u"\u00e9t\u00e9", bytesEntry("333", "fr"));
    const char16_t wide[] = u"w";
    add(d, u"w", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_WSZ_STRING, wide, 4));
    return d;
  }
};

TEST_F(BinaryTest, EmptyDictionaryLayout) {
  EdctHandle d = open();
  const Bytes block = save(d);
  ASSERT_EQ(block.size(), 64u);
  Layout blockHead;
  blockHead.w(64).w(0x10000).w(64).h(4).h(1).w(2).w(1).w(256).w(32);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + kPayload), blockHead.b);
  EXPECT_EQ(payload(block), Layout().header(32, 0, 0, {}).b);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, OneKeyLayout) {
  EdctHandle d = open();
  add(d, u"a", bytesEntry("xyz"));
  const Bytes block = save(d);
  Layout sub;
  sub.w(73).w(0).w(EDCT_CONTENT_USERWORDS).w(EDCT_REPR_BINARY).w(EDCT_INVALID_VALUE).w(0).w(0).w(0);
  sub.w(1).w(1).w(2).w(5);
  sub.w(0).w(2);                             // key offsets at 48
  sub.bytes({'a', 0}).pad(4);                // UTF-8 key area at 56
  sub.w(1).w(5);                             // value offsets at 60
  sub.bytes({0xAA, 0xAA, 'x', 'y', 'z'});    // data area at 68
  Layout expected = Layout().header(36 + 73, 1, 1, {0});
  expected.b.insert(expected.b.end(), sub.b.begin(), sub.b.end());
  EXPECT_EQ(payload(block), expected.b);
  EXPECT_EQ(block.size(), 24 + 8 + 112u);  // the data rounded up to 4
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, SeveralValuesLayout) {
  EdctHandle d = open();
  add(d, u"a", bytesEntry("abc"));
  add(d, u"a", bytesEntry("de"));
  add(d, u"b", bytesEntry("f"));
  const Bytes data = payload(save(d));
  const size_t sub = 36;
  EXPECT_EQ(word(data, sub + 32), 2u);  // keys
  EXPECT_EQ(word(data, sub + 36), 3u);  // values
  const size_t valueOffsets = sub + 48 + 12 + 4;  // three key offsets, key area "a b" padded to 4
  EXPECT_EQ(int32_t(word(data, valueOffsets)), -1);
  EXPECT_EQ(int32_t(word(data, valueOffsets + 4)), 12);
  EXPECT_EQ(word(data, valueOffsets + 8), 13u);
  const Bytes area(data.begin() + valueOffsets + 12, data.end());
  EXPECT_EQ(area, (Bytes{0xAA, 0xAA, 3, 0, 'a', 'b', 'c', 0xAA, 2, 0, 'd', 'e', 'f'}));
  EXPECT_EQ(edct_DctClose(d), 0u);
}

// A value of a multi-value key carries its size in a 16-bit half: one that
// does not fit is refused before anything is written, while a single large
// value (no half) still saves and reads back whole.
TEST_F(BinaryTest, ValueTooLargeForItsSizeHalfIsRefused) {
  const std::string large(0x10000, 'x');
  EdctHandle d = open();
  add(d, u"a", bytesEntry(large));
  const Bytes single = save(d);
  add(d, u"a", bytesEntry("y"));
  uint32_t size = 0;
  EXPECT_EQ(edct_DctSaveBinary(d, nullptr, &size, 0), edct::kValueTooLarge);
  Bytes buffer(single.size() + 64, 0x11);
  size = uint32_t(buffer.size());
  EXPECT_EQ(edct_DctSaveBinary(d, buffer.data(), &size, 0), edct::kValueTooLarge);
  EXPECT_EQ(buffer, Bytes(single.size() + 64, 0x11));
  EXPECT_EQ(edct_DctClose(d), 0u);

  Bytes copy = single;
  EdctHandle back = open(copy.data(), uint32_t(copy.size()), 0);
  EXPECT_EQ(values(back, u"a"), (Strings{large}));
  EXPECT_EQ(edct_DctClose(back), 0u);
}

TEST_F(BinaryTest, BigEndianSwapsEveryWordAndUnit) {
  EdctHandle d = open();
  const char16_t wide[] = u"\u4e2d";
  add(d, u"\u4e2d", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_WSZ_STRING, wide, 4));
  const Bytes block = save(d, 2);
  EXPECT_EQ(word(block, 0), 0x40000000u);  // the block header too
  const Bytes data = payload(block);
  EXPECT_EQ(word(data, 0), 0x05000006u);  // version 5, flags 6, read as big-endian bytes
  EXPECT_EQ(word(data, 32), 0x00000000u);  // the sub-dictionary's offset
  EXPECT_EQ(word(data, 36 + 4), 0x02000000u);  // key encoding 2: wide big-endian keys
  // The key area holds the unit 0x4E2D in big-endian order, then its 0.
  const size_t keyArea = 36 + 48 + 8;
  EXPECT_EQ(Bytes(data.begin() + keyArea, data.begin() + keyArea + 4), (Bytes{0x4E, 0x2D, 0, 0}));
  // Neither reader takes foreign data.
  EXPECT_EQ(tryOpen(block, 0), edct::kMalformed);
  EXPECT_EQ(tryOpen(block, 1), edct::kMalformed);

  add(d, u"b", bytesEntry("x"));
  uint32_t size = 0;
  EXPECT_EQ(edct_DctSaveBinary(d, nullptr, &size, 2), edct::kForeignBinary);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, ThirtyTwoBitUnitsWidenKeysAndWideValues) {
  EdctHandle d = open();
  const char16_t wide[] = u"hi";
  add(d, u"\u4e2d", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_WSZ_STRING, wide, 6));
  const Bytes data = payload(save(d, 8));
  EXPECT_EQ(data[3], 0x09);  // little-endian, 32-bit units
  const size_t sub = 40;     // three empty texts of 4 bytes each after the header
  EXPECT_EQ(word(data, sub + 4), 0u);   // UTF-8 keys: 4 bytes against 8
  EXPECT_EQ(word(data, sub + 40), 4u);
  EXPECT_EQ(word(data, sub + 44), 4u + 12);  // 0xAA, pad to 4, three 32-bit units
  EXPECT_EQ(word(data, sub + 72), uint32_t('h'));
  EXPECT_EQ(word(data, sub + 76), uint32_t('i'));
  EXPECT_EQ(word(data, sub + 80), 0u);
  EXPECT_EQ(tryOpen(data, 0), edct::kMalformed);  // not this host's width
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, ReadersAcceptWhatTheWriterWrote) {
  EdctHandle d = open();
  const EdctHeader names{u"Name", u"About", 0, 0, 0};
  ASSERT_EQ(edct_DctSetHeader(d, &names), 0u);
  add(d, u"a", bytesEntry("1"));
  add(d, u"a", bytesEntry("22"));
  add(d, u"\u00e9t\u00e9", bytesEntry("333", "fr"));
  uint8_t model[kEdctModelBytes];
  std::memset(model, 'm', sizeof model);
  const std::string four = "4";
  EdctEntry withModel = bytesEntry(four);
  withModel.model = model;
  withModel.engine = "eng";
  add(d, u"z", withModel);
  const Strings expected = walk(d);
  const Bytes block = save(d);
  for (uint32_t mode : {0u, 1u}) {
    Bytes copy = block;
    EdctHandle r = open(copy.data(), uint32_t(copy.size()), mode);
    EXPECT_EQ(walk(r), expected);
    EdctHeader h{};
    ASSERT_EQ(edct_DctGetHeader(r, &h), 0u);
    EXPECT_EQ(std::u16string(h.name), u"Name");
    EXPECT_EQ(std::u16string(h.description), u"About");
    EXPECT_EQ(h.keyCount, 3u);
    EXPECT_EQ(h.valueCount, 4u);
    EXPECT_EQ(edct_DctFreeHeader(r, &h), 0u);
    EdctSubDctInfo* info = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(edct_DctGetSubDctInfo(r, &info, &n), 0u);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(info[2].engine, "eng");
    EXPECT_EQ(std::memcmp(info[2].model, model, sizeof model), 0);
    EXPECT_EQ(edct_DctFreeSubDctInfo(r, info, n), 0u);
    // The bare payload opens as well.
    EXPECT_EQ(tryOpen(payload(block), mode), 0u);
    EXPECT_EQ(edct_DctClose(r), 0u);
  }
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, ScrambledSaveOpensTwice) {
  EdctHandle d = open();
  add(d, u"key", bytesEntry("value"));
  const Strings expected = walk(d);
  Bytes block = save(d, kEdctSaveScrambled);
  uint32_t flag = 0;
  ASSERT_EQ(edct_IsScrambled(block.data() + kPayload, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(word(block, kPayload + 4), word(block, 28));  // the length word: scramble header plus data
  EXPECT_EQ(std::string(block.begin() + kPayload + 8, block.begin() + kPayload + 12).find('\5'), std::string::npos);

  EdctHandle first = open(block.data(), uint32_t(block.size()), 0);
  EXPECT_EQ(walk(first), expected);
  EXPECT_EQ(std::string(block.begin() + kPayload, block.begin() + kPayload + 4), "-QXS");
  EdctHeader h{};
  ASSERT_EQ(edct_DctGetHeader(first, &h), 0u);
  EXPECT_EQ(h.scrambled, 1u);
  EXPECT_EQ(edct_DctFreeHeader(first, &h), 0u);
  EdctHandle second = open(block.data(), uint32_t(block.size()), 1);
  EXPECT_EQ(walk(second), expected);
  EXPECT_EQ(edct_DctClose(second), 0u);
  EXPECT_EQ(edct_DctClose(first), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, ScrambleLengthBeyondTheBufferIsRefusedUntouched) {
  EdctHandle d = open();
  add(d, u"key", bytesEntry("value"));
  Bytes data = payload(save(d, kEdctSaveScrambled));
  EXPECT_EQ(edct_DctClose(d), 0u);
  const Bytes before = data;
  data[4] = uint8_t(data.size() + 1);
  const Bytes patched = data;
  EdctHandle r{};
  EXPECT_EQ(edct_DctOpen(rsrc, data.data(), uint32_t(data.size()), 0, nullptr, nullptr, &r), edct::kMalformed);
  EXPECT_EQ(data, patched);  // nothing descrambled
}

TEST_F(BinaryTest, LargerBufferRecordsTheSizeWritten) {
  EdctHandle d = open();
  add(d, u"a", bytesEntry("xyz"));
  uint32_t needed = 0;
  ASSERT_EQ(edct_DctSaveBinary(d, nullptr, &needed, 0), 0u);
  Bytes buffer(needed + 400, 0);
  uint32_t size = uint32_t(buffer.size());
  ASSERT_EQ(edct_DctSaveBinary(d, buffer.data(), &size, 0), 0u);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(word(buffer, 8), needed);      // the block's total
  EXPECT_EQ(word(buffer, 28), 109u);       // chunk 256: the dictionary data
  buffer.resize(needed);
  EXPECT_EQ(tryOpen(buffer, 0), 0u);
  EXPECT_EQ(tryOpen(buffer, 1), 0u);
  // A buffer one byte short is refused before anything is written.
  Bytes small(needed - 1, 0x11);
  size = uint32_t(small.size());
  EXPECT_EQ(edct_DctSaveBinary(d, small.data(), &size, 0), edct::kCursorOverflow);
  EXPECT_EQ(small, Bytes(needed - 1, 0x11));
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(BinaryTest, OlderVersionsAndFlagsBytes) {
  // Version 3: no reserved text, a single value right after the 0xAA.
  Layout v3;
  v3.w(0x00000003).w(0).w(0).w(1).w(1).w(1).h(0).h(0).w(0);
  const size_t sub = v3.b.size();
  v3.w(0).w(0).w(1).w(1).w(7).w(0).w(0).w(0).w(1).w(1).w(2).w(4);
  v3.w(0).w(2).bytes({'a', 0}).pad(4).w(1).w(4).bytes({0xAA, 'x', 'y', 'z'});
  const uint32_t total = uint32_t(v3.b.size());
  std::memcpy(v3.b.data() + 4, &total, 4);
  const uint32_t subSize = uint32_t(total - sub);
  std::memcpy(v3.b.data() + sub, &subSize, 4);
  Bytes data = v3.b;
  EdctHandle d = open(data.data(), uint32_t(data.size()), 0);
  EXPECT_EQ(values(d, u"a"), (Strings{"xyz"}));
  EXPECT_EQ(edct_DctClose(d), 0u);

  // Version 4 with a non-empty reserved text is refused by both readers.
  EdctHandle e = open();
  Bytes v4 = payload(save(e));
  EXPECT_EQ(edct_DctClose(e), 0u);
  v4[0] = 4;
  EXPECT_EQ(tryOpen(v4, 0), 0u);
  v4[28] = 'r';
  EXPECT_EQ(tryOpen(v4, 0), edct::kMalformed);
  EXPECT_EQ(tryOpen(v4, 1), edct::kMalformed);

  // Flags byte 0 (unspecified) is taken; 6 (big-endian) is not.
  EdctHandle f = filled();
  Bytes flags = payload(save(f));
  flags[3] = 0;
  EXPECT_EQ(tryOpen(flags, 0), 0u);
  EXPECT_EQ(tryOpen(flags, 1), 0u);
  flags[3] = 6;
  EXPECT_EQ(tryOpen(flags, 0), edct::kMalformed);
  EXPECT_EQ(tryOpen(flags, 1), edct::kMalformed);
  EXPECT_EQ(edct_DctClose(f), 0u);
}

TEST_F(BinaryTest, TruncatedDataIsRefusedByBothReaders) {
  EdctHandle d = filled();
  const Bytes block = save(d);
  const Bytes scrambled = save(d, kEdctSaveScrambled);
  EXPECT_EQ(edct_DctClose(d), 0u);
  for (const Bytes& whole : {block, payload(block), payload(scrambled)}) {
    for (size_t n = 1; n < whole.size(); ++n) {
      const Bytes cut(whole.begin(), whole.begin() + n);
      EXPECT_NE(tryOpen(cut, 0), 0u) << n;
      EXPECT_NE(tryOpen(cut, 1), 0u) << n;
    }
  }
}

// The block around the saved data: its format version (a later patch level
// is read, a later minor or another major version is not) and its data chunk.
TEST_F(BinaryTest, TheBlockAroundTheDataIsChecked) {
  EdctHandle d = filled();
  const Bytes block = save(d);
  EXPECT_EQ(edct_DctClose(d), 0u);
  ASSERT_EQ(block[12 + 2], 1);  // host order
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    QxResult expected;
  } cases[] = {
      {"as saved", 4, 0x10000, 0},
      {"a later patch level", 4, 0x10003, 0},
      {"a later minor version", 4, 0x10100, edct::kBlockFailed},
      {"another major version", 4, 0x20000, edct::kBlockFailed},
      {"no data chunk", 24, 257, edct::kBlockFailed},
  };
  for (const auto& c : cases) {
    Bytes changed = block;
    std::memcpy(changed.data() + c.at, &c.value, sizeof c.value);
    EXPECT_EQ(tryOpen(changed, 0), c.expected) << c.what;
    EXPECT_EQ(tryOpen(changed, 1), c.expected) << c.what;
  }
}

TEST_F(BinaryTest, CorruptedFieldsAreRefusedByBothReaders) {
  EdctHandle d = open();
  add(d, u"a", bytesEntry("xyz"));
  const Bytes data = payload(save(d));  // the one-key layout: sub-dictionary at 36
  EXPECT_EQ(edct_DctClose(d), 0u);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    bool viewOnly;  // the editable reader walks the sub-dictionaries in turn, not by the offsets table
  };
  const Case cases[] = {
      {"version 6", 0, 6, false},
      {"reserved word", 8, 1, false},
      {"size beyond the data", 4, 0xFF, false},
      {"sub-dictionary count", 20, 0x50, false},
      {"sub-dictionary offset", 32, 0x40, true},
      {"sub-dictionary size", 37, 0x10, false},
      {"foreign key order", 40, 2, false},
      {"key count", 68, 0x40, false},
      {"key area length", 88, 0x40, false},
      {"data area size", 80, 0x40, false},
      {"value end beyond the data area", 100, 0x40, false},
      {"key without its NUL", 93, 'b', false},
      {"key not UTF-8", 92, 0xC3, false},
  };
  for (const Case& c : cases) {
    Bytes bad = data;
    bad[c.at] = c.value;
    if (!c.viewOnly) {
      EXPECT_NE(tryOpen(bad, 0), 0u) << c.what;
    }
    EXPECT_NE(tryOpen(bad, 1), 0u) << c.what;
  }
}

}  // namespace
