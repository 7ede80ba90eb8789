// The text dictionary format: import and export in each encoding, quoting,
// binary continuation lines, header rules and the refusals.
#include <gtest/gtest.h>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"

namespace {

using qtest::bytesEntry;
using Strings = std::vector<std::string>;

// Writes the low byte of each unit first, whatever the machine's own byte order: U+00E9 becomes E9
// 00. Surrogates need no special care, since units are written one by one.
std::string utf16le(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

// The same with the high byte first, so U+FEFF becomes FE FF.
std::string utf16be(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}

std::u16string name(EdctHandle d) {
  EdctHeader h{};
  EXPECT_EQ(edct_DctGetHeader(d, &h), 0u);
  std::u16string n = h.name ? h.name : u"<none>";
  EXPECT_EQ(edct_DctFreeHeader(d, &h), 0u);
  return n;
}

class TextTest : public qtest::DictionaryTest {};

TEST_F(TextTest, ExportWritesTheLayout) {
  EdctHandle d = open();
  const EdctHeader header{u"N", u"About it", 0, 0, 0};
  ASSERT_EQ(edct_DctSetHeader(d, &header), 0u);
  // Two values of one key in one sub-dictionary come out as two lines that repeat the key.
  add(d, u"k", bytesEntry("\x01\xAB", "en"));
  add(d, u"k", bytesEntry("\x02", "en"));
  const char list[] = {'h', '1', 0, 'h', '2', 0, 0};
  // Another content and representation open a new sub-dictionary, and with it a new [SubHeader]
  // section in the text.
  add(d, u"a b", qtest::entryOf(EDCT_CONTENT_BROAD_NARROWS, EDCT_REPR_SZZ_STRING, list, 7));
  add(d, u"q\"\\", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_SZ_STRING, "x y", 4));
  // A space brings quotes around a key or value. A quote or backslash is escaped instead, so the
  // key of q, quote and backslash stays unquoted. List items get // in front, and bytes are
  // written as two capital digits and a space.
  EXPECT_EQ(exportText(d),
            "[Header]\r\nName = N\r\nDescription = About it\r\n"
            "\r\n[SubHeader]\r\nLanguage = en\r\nContent = EDCT_CONTENT_USERWORDS\r\n"
            "Representation = EDCT_REPR_BINARY\r\n\r\n[Data]\r\nk\t01 AB \r\nk\t02 \r\n"
            "\r\n[SubHeader]\r\nContent = EDCT_CONTENT_BROAD_NARROWS\r\nRepresentation = EDCT_REPR_SZZ_STRING\r\n"
            "\r\n[Data]\r\n\"a b\"\t//h1//h2\r\n"
            "\r\n[SubHeader]\r\nContent = EDCT_CONTENT_ORTHOGRAPHIC\r\nRepresentation = EDCT_REPR_SZ_STRING\r\n"
            "\r\n[Data]\r\nq\\\"\\\\\t\"x y\"\r\n");
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(TextTest, RoundTripsInEveryEncodingAndPieceSize) {
  EdctHandle d = open();
  const EdctHeader header{u"N\u00e9", nullptr, 0, 0, 0};
  ASSERT_EQ(edct_DctSetHeader(d, &header), 0u);
  // Twenty bytes, F0 to FF and then F0 to F3, are more than one line of binary data holds.
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += char(0xF0 + (i % 16));
  add(d, u"bin", bytesEntry(twenty, "en"));
  uint8_t model[kEdctModelBytes];
  // The memcmp further down covers the whole block, so the import has to restore the spaces behind
  // the terminating zero as well.
  std::memset(model, ' ', sizeof model);
  std::memcpy(model, "mod", 4);
  EdctEntry speech = qtest::entryOf(EDCT_CONTENT_SPEECHUNITS, EDCT_REPR_BINARY, "\x07", 1, "en");
  speech.model = model;
  speech.engine = "eng";
  add(d, u"\u00e9t\u00e9", speech);
  const char16_t wide[] = u"w i\u4e2d";
  // The size counts bytes and includes the terminator: five units make 10.
  add(d, u"tab\tkey", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_WSZ_STRING, wide, sizeof wide));
  add(d, u"a \"b\"", qtest::entryOf(EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_SZ_STRING, "v", 2));

  const std::string utf8 = exportText(d);
  // The line breaks after 17 bytes, F0 to FF and F0 again; the backslash announces that the last
  // three follow on the next line.
  EXPECT_NE(utf8.find("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF F0 \\\r\nF1 F2 F3 \r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\ntab\tkey\t\"w i\xe4\xb8\xad\"\r\n"), std::string::npos);  // a tab alone is not quoted
  EXPECT_NE(utf8.find("\r\n\"a \\\"b\\\"\"\tv\r\n"), std::string::npos);
  const std::string wideText = exportText(d, kEdctTextUtf16Le);
  ASSERT_GE(wideText.size(), 2u);
  EXPECT_EQ(wideText.substr(0, 2), "\xFF\xFE");

  // A key ends at a tab on reading: the rest of its line becomes the value.
  Strings expected = walk(d);
  // The written line holds tab, key and the quoted value with tabs between them. Read back, the
  // key is tab and the value is the rest, without the quotes: nine units with the terminator, 18
  // bytes.
  const char16_t rest[] = u"key\tw i\u4e2d";
  for (std::string& line : expected) {
    // Searching with rfind from position 0 is a test for a prefix. The line is replaced where it
    // stands, so the order of the walk still counts.
    if (line.rfind("tab\tkey", 0) == 0) line = "tab=" + std::string(reinterpret_cast<const char*>(rest), sizeof rest);
  }
  struct Form {
    std::string text;
    uint32_t encoding;
    uint32_t piece;
  };
  // Export refuses big-endian, so that text is made from the little-endian one: its two mark bytes
  // are skipped, the bytes of each unit swapped (4E 00 becomes 00 4E) and a big-endian mark put in
  // front.
  const std::string bigEndian = utf16be(u"\uFEFF") + [&] {
    std::string swapped;
    for (size_t i = 2; i + 1 < wideText.size(); i += 2) swapped += std::string{wideText[i + 1], wideText[i]};
    return swapped;
  }();
  // Small pieces cut characters apart: with 1, the three bytes E4 B8 AD arrive in three reads, and
  // 3 and 5 split two-byte units. In the last form, 9 is passed as the encoding and the marked
  // little-endian text must read the same.
  for (const Form& f : {Form{utf8, kEdctTextUtf8, 1024}, Form{utf8, kEdctTextUtf8, 1},
                        Form{"\xEF\xBB\xBF" + utf8, kEdctTextUtf8, 7}, Form{wideText, kEdctTextUtf16Le, 3},
                        Form{bigEndian, kEdctTextUtf16Be, 1024}, Form{wideText, 9, 5}}) {
    EdctHandle r = open();
    ASSERT_EQ(importText(r, f.text, f.encoding, f.piece), 0u) << f.encoding << " " << f.piece;
    EXPECT_EQ(walk(r), expected) << f.encoding << " " << f.piece;
    EXPECT_EQ(name(r), u"N\u00e9");
    EdctSubDctInfo* info = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(edct_DctGetSubDctInfo(r, &info, &n), 0u);
    // One for each section: the user words, the speech units, and the orthographic entries in
    // their wide and narrow representations.
    ASSERT_EQ(n, 4u);
    EXPECT_STREQ(info[1].engine, "eng");
    EXPECT_EQ(std::memcmp(info[1].model, model, sizeof model), 0);
    EXPECT_STREQ(info[2].language, "en");  // carried over from the sub-header before
    EXPECT_EQ(edct_DctFreeSubDctInfo(r, info, n), 0u);
    EXPECT_EQ(edct_DctClose(r), 0u);
  }
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(TextTest, HeaderOnlyAndNameRules) {
  EdctHandle d = open();
  ASSERT_EQ(importText(d, utf16le(u"\uFEFF[Header]\r\nName = Test\r\n"), kEdctTextUtf16Le), 0u);
  EXPECT_EQ(name(d), u"Test");
  // A text that ends after its header is complete; it sets the name and adds no entries.
  EXPECT_EQ(walk(d), Strings{});
  // The dictionary's name wins over the text's, and the first Name line over later ones.
  ASSERT_EQ(importText(d, "[Header]\nName = Other\n"), 0u);
  EXPECT_EQ(name(d), u"Test");
  EdctHandle e = open();
  // POS and NbrSubDct are accepted in the header, and the count of 1 is not held against the text,
  // which has no sub-header at all.
  ASSERT_EQ(importText(e, "[Header]\nName = One\nName = Two\nPOS = 3\nNbrSubDct = 1\n"), 0u);
  EXPECT_EQ(name(e), u"One");
  EXPECT_EQ(edct_DctClose(e), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(TextTest, StringListImport) {
  EdctHandle d = open();
  ASSERT_EQ(importText(d, "[Header]\n[SubHeader]\nContent = EDCT_CONTENT_BROAD_NARROWS\n"
                          "Representation = EDCT_REPR_SZZ_STRING\n[Data]\nhello\t//h1//h2\n"),
            0u);
  EdctEntry* e = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(edct_DctLookup(d, u"hello", nullptr, &e, &n), 0u);
  ASSERT_EQ(n, 1u);
  // The slashes turn into terminators: h1 and h2 with a zero each, then the closing zero, 7 bytes
  // in all. The length is given because the literal contains zeros.
  EXPECT_EQ(std::string(static_cast<const char*>(e[0].data), e[0].size), std::string("h1\0h2\0\0", 7));
  EXPECT_EQ(e[0].pos, EDCT_INVALID_VALUE);
  EXPECT_EQ(edct_DctFreeEntries(d, e, n), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(TextTest, RefusedTexts) {
  // Both prefixes are good up to [Data], so what a case appends is the sole reason for its
  // refusal.
  const std::string list = "[Header]\n[SubHeader]\nContent = EDCT_CONTENT_BROAD_NARROWS\n"
                           "Representation = EDCT_REPR_SZZ_STRING\n[Data]\n";
  const std::string binary = "[Header]\n[SubHeader]\nContent = EDCT_CONTENT_USERWORDS\n"
                             "Representation = EDCT_REPR_BINARY\n[Data]\n";
  struct Case {
    const char* what;
    std::string text;
    QxResult expected;
  };
  // Some refusals are easy to misread: content names must match in case, and a known content with
  // a known representation still fails if the two do not go together. An overlong model gives
  // kOutOfMemory, not kSyntax. In the last case C3 opens a two-byte character, but a tab follows.
  const Case cases[] = {
      {"no header line", "[Data]\n", edct::kSyntax},
      {"empty input", "", edct::kSyntax},
      {"unknown key", "[Header]\nColour = red\n", edct::kSyntax},
      {"unknown content name", "[Header]\nContent = edct_content_userwords\n", edct::kSyntax},
      {"sub-header without data", "[Header]\n[SubHeader]\nLanguage = en\n", edct::kSyntax},
      {"list without slashes", list + "hello\th1//h2\n", edct::kSyntax},
      {"not hexadecimal", binary + "k\t0G\n", edct::kSyntax},
      {"pairing without syntax", "[Header]\n[SubHeader]\nContent = EDCT_CONTENT_USERWORDS\n"
                                 "Representation = EDCT_REPR_SZ_STRING\n[Data]\nk\tv\n", edct::kSyntax},
      {"model too long", "[Header]\n[SubHeader]\nModel = " + std::string(129, 'm') + "\n", edct::kOutOfMemory},
      {"key not UTF-8", binary + "\xC3\t01\n", edct::kBadUtf8},
  };
  for (const Case& c : cases) {
    EdctHandle d = open();
    EXPECT_EQ(importText(d, c.text), c.expected) << c.what;
    EXPECT_EQ(edct_DctClose(d), 0u);
  }
  // Entries read before a failure stay.
  EdctHandle d = open();
  // The line for a is stored before zz stops the import. The same dictionary then takes a further
  // import, so a failure does not block it.
  EXPECT_EQ(importText(d, binary + "a\t01\nb\tzz\n"), edct::kSyntax);
  EXPECT_EQ(walk(d), (Strings{"a=\x01"}));
  // A single digit at a line's end is ignored.
  EXPECT_EQ(importText(d, binary + "c\t02 3\n"), 0u);
  EXPECT_EQ(values(d, u"c"), (Strings{"\x02"}));
  EXPECT_EQ(edct_DctClose(d), 0u);
}

uint32_t failingRead(void*, void*, uint32_t*) { return 7; }
// Counts its calls through the context, which shows whether an export got as far as writing.
uint32_t failingWrite(void* calls, const void*, uint32_t) {
  ++*static_cast<int*>(calls);
  return 9;
}

TEST_F(TextTest, CallbackFailuresAndByteOrder) {
  EdctHandle d = open();
  // The caller gets kReadFailed; the callback's own 7 has to be fetched with
  // edct_DctGetCallbackResult.
  EXPECT_EQ(edct_DctImportText(d, &failingRead, kEdctTextUtf8, nullptr), edct::kReadFailed);
  uint32_t last = 0;
  EXPECT_EQ(edct_DctGetCallbackResult(d, &last), 0u);
  EXPECT_EQ(last, 7u);
  int calls = 0;
  EXPECT_EQ(edct_DctExportText(d, &failingWrite, kEdctTextUtf16Be, &calls), edct::kBadVersion);
  // The encoding is refused before anything is written.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(edct_DctExportText(d, &failingWrite, kEdctTextUtf8, &calls), edct::kWriteFailed);
  // The first failed write ends the export; no further piece is offered.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(edct_DctGetCallbackResult(d, &last), 0u);
  // The 9 has replaced the 7: reading and writing share one stored result.
  EXPECT_EQ(last, 9u);

  // A view exports too, but imports nothing.
  add(d, u"k", bytesEntry("\x05"));
  std::vector<uint8_t> block = save(d);
  EdctHandle v = open(block.data(), uint32_t(block.size()), 1);
  // Both forms must give the same text, and the failed export above has left d usable.
  EXPECT_EQ(exportText(v), exportText(d));
  EXPECT_EQ(importText(v, "[Header]\n"), edct::kReadOnly);
  EXPECT_EQ(edct_DctClose(v), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

}  // namespace
