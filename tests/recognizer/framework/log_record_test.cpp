/*
 * Checks the exact bytes that the log record writers send to their sink. A Capture installs itself
 * as the writer and collects the pieces, and the tests compare them with records put together from
 * words() and text(). Numbers are four bytes in the machine's order; a name follows its length and
 * has neither terminator nor padding. The writer and the current Capture are global, so one
 * Capture may be alive at a time.
 */
#include "recognizer/framework/log_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what reaches the sink; refuses the n-th write when asked.
struct Capture {
  // The installed writer is a static function, so it finds its collector through this pointer.
  static Capture* current;
  Bytes bytes;
  int writes = 0;
  // 0 refuses nothing, because the count is already 1 when the first write is compared.
  int refuse = 0;
  uintptr_t writer = 0, target = 0;
  Capture() {
    current = this;
    logrec_SetWriter(&Capture::write);
  }
  ~Capture() {
    // The writer is removed before current is cleared, so no write can meet a null collector.
    logrec_SetWriter(nullptr);
    current = nullptr;
  }
  static QxResult write(uintptr_t w, uintptr_t t, const void* data, uint32_t length) {
    Capture* c = current;
    c->writer = w;
    c->target = t;
    // A refused write is counted, but none of its bytes are kept.
    if (++c->writes == c->refuse) return 0x80002000;
    c->bytes.insert(c->bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return 0;
  }
};
Capture* Capture::current = nullptr;

Bytes words(std::initializer_list<uint32_t> values) {
  Bytes out(values.size() * 4);
  uint8_t* at = out.data();
  for (uint32_t v : values) {
    std::memcpy(at, &v, 4);
    at += 4;
  }
  return out;
}
// Takes the left side by value and extends that copy, so expected records can be written as sums.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A pointer wider than 32 bits: its low half is what a record carries.
void* const kHandle = reinterpret_cast<void*>(uintptr_t(0x1234567887654321ull));

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

TEST(LogRecordTest, Records) {
  // Handed to each case, though just the "u32 pointer" one reads it. The lambdas capture nothing,
  // since they must convert to plain function pointers.
  const uint32_t five = 5;
  const char16_t hi[] = u"hi";
  const uint8_t blob[] = {9, 8, 7};
  struct Case {
    const char* what;
    QxResult (*write)(const void*);
    Bytes expected;
  };
  // In a value record the word after the name tells the kind: "u32" is length 1, 'n', kind 8,
  // value 7, or 4 + 1 + 4 + 4 = 13 bytes. A value passed by pointer gives the same record as one
  // passed directly, and a null pointer gives kind 19 with nothing after it.
  const Case cases[] = {
      {"call begin", [](const void*) { return logrec_WriteCallBegin(1, 2, "Foo", 5); },
       words({0, 3}) + text("Foo") + words({5})},
      {"call end", [](const void*) { return logrec_WriteCallEnd(1, 2, "Foo", 0x80002006, 5); },
       words({1, 3}) + text("Foo") + words({0x80002006, 5})},
      {"no value", [](const void*) { return logrec_WriteNoValue(1, 2, "p"); }, words({1}) + text("p") + words({0})},
      {"null", [](const void*) { return logrec_WriteNull(1, 2, "p"); }, words({1}) + text("p") + words({19})},
      {"u32", [](const void*) { return logrec_WriteU32(1, 2, "n", 7); }, words({1}) + text("n") + words({8, 7})},
      {"enum", [](const void*) { return logrec_WriteEnum(1, 2, "e", 3); }, words({1}) + text("e") + words({18, 3})},
      {"handle", [](const void*) { return logrec_WriteHandle(1, 2, "h", kHandle); },
       words({1}) + text("h") + words({13, 0x87654321})},
      {"u32 pointer", [](const void* v) { return logrec_WriteU32Ptr(1, 2, "n", static_cast<const uint32_t*>(v)); },
       words({1}) + text("n") + words({8, 5})},
      {"enum null", [](const void*) { return logrec_WriteEnumPtr(1, 2, "e", nullptr); },
       words({1}) + text("e") + words({19})},
      {"word pair", [](const void*) { return logrec_WriteWordPair(1, 2, "w", 4, 6); },
       words({1}) + text("w") + words({17, 4, 6})},
      {"word", [](const void*) { return logrec_WriteWord(1, 2, "w", 4); }, words({1}) + text("w") + words({7, 4})},
  };
  for (const Case& c : cases) {
    // A fresh collector for each case keeps the bytes of the previous one out of the comparison.
    Capture capture;
    EXPECT_EQ(c.write(&five), 0u) << c.what;
    EXPECT_EQ(capture.bytes, c.expected) << c.what;
    EXPECT_EQ(capture.writer, 1u);
    EXPECT_EQ(capture.target, 2u);
  }
  {
    Capture capture;
    EXPECT_EQ(logrec_WriteBlob(1, 2, "b", blob, 3), 0u);
    EXPECT_EQ(logrec_WriteBuffer(1, 2, "b", blob, 3), 0u);
    // The length 3 is ignored for null data: the record ends after kind 19.
    EXPECT_EQ(logrec_WriteBlobOrNull(1, 2, "b", nullptr, 3), 0u);
    EXPECT_EQ(capture.bytes, words({1}) + text("b") + words({14, 3}) + Bytes({9, 8, 7}) + words({1}) + text("b") +
                                 words({15, 3}) + Bytes({9, 8, 7}) + words({1}) + text("b") + words({19}));
  }
  {
    Capture capture;
    EXPECT_EQ(logrec_WriteWideString(1, 2, "s", hi), 0u);
    // A null string is written as kind 16 with length 0, not as kind 19. Lengths count bytes, so
    // "hi" gives 4.
    EXPECT_EQ(logrec_WriteWideString(1, 2, "s", nullptr), 0u);
    EXPECT_EQ(logrec_WriteWideBody2(1, 2, hi), 0u);
    EXPECT_EQ(capture.bytes, words({1}) + text("s") + words({16, 1, 4}) + Bytes({'h', 0, 'i', 0}) + words({1}) +
                                 text("s") + words({16, 1, 0}) + words({2, 1, 4}) + Bytes({'h', 0, 'i', 0}));
  }
}

TEST(LogRecordTest, StopsAtTheFirstRefusedPiece) {
  Capture capture;
  // The name's length is the first piece and the name the second, so only the word 4 arrives and
  // the value is not attempted.
  capture.refuse = 2;
  EXPECT_EQ(logrec_WriteU32(1, 2, "name", 7), 0x80002000u);
  EXPECT_EQ(capture.writes, 2);
  EXPECT_EQ(capture.bytes, words({4}));
}

TEST(LogRecordTest, SinkWithoutWriterTakesEverything) {
  // No Capture is alive here; a raw write and a whole record both still answer 0.
  EXPECT_EQ(logrec_WriteBytes(0, 0, "x", 1), 0u);
  EXPECT_EQ(logrec_WriteCallBegin(0, 0, "Foo", 1), 0u);
}

}  // namespace
