// The dictionary object: construction over binary, text or no data with the
// language check, the element conversions both ways, the size protocols,
// saving, merging, and allocation failures in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "tests/recognizer/lexicon/lexicon_fixture.h"
#include "tools/fixtures/dictionary_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::phonemeEntry;
using fixtures::writeDictionary;

// One sub-dictionary with one entry, lines ending in CR LF. Tests that need raw bytes take sizeof
// kText - 1, so the literal's own NUL is not part of the dictionary.
const char kText[] =
    "[Header]\r\nName = T\r\n\r\n[SubHeader]\r\nLanguage = ENU\r\nContent = EDCT_CONTENT_BROAD_NARROWS\r\n"
    "Representation = EDCT_REPR_SZZ_STRING\r\n\r\n[Data]\r\nhello\t//h@lo\r\n";

// Widens each byte to one 16-bit unit, which is right for ASCII only; a UTF-8 sequence would turn
// into several wrong characters. 'h' (0x68) becomes 68 00 in little-endian order and 00 68 in
// big-endian; the mark 0xFEFF becomes FF FE or FE FF in the same way.
Bytes utf16(const std::string& ascii, bool bigEndian, bool mark) {
  Bytes out;
  auto unit = [&](uint16_t u) {
    out.push_back(uint8_t(bigEndian ? u >> 8 : u));
    out.push_back(uint8_t(bigEndian ? u : u >> 8));
  };
  if (mark) unit(0xFEFF);
  for (char c : ascii) unit(uint8_t(c));
  return out;
}

// A null pointer becomes a visible text, because building a std::u16string from null is undefined
// and a failed expectation should still print both sides.
std::u16string text16(const char16_t* t) { return t ? std::u16string(t) : std::u16string(u"(null)"); }

class DctObjectTest : public qtest::LexiconTest {
 protected:
  // The object's own method table. Tests mix calls through it with direct calls of the DctObject
  // functions, so that both ways in are covered.
  static const DctIface& dctOf(DctObject* o) { return *o->dctIface; }

  // The elements of a key as "type:bytes" strings.
  std::vector<std::string> lookup(DctObject* o, const char16_t* key, const DctSubDctDesc* filter = nullptr) {
    // The bytes are copied into strings before FreeEntries, so the result outlives the array.
    // Terminators count in the size: the phonemes h@lo come out as "1:h@lo" plus two NULs, 8
    // characters in all. The checks are EXPECT, so a failed lookup is reported and the helper
    // still returns.
    PublicTranscription* array = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(DctObject_Lookup(o, key, filter, &array, &count), 0u);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
      out.push_back(std::to_string(array[i].type) + ":" +
                    std::string(static_cast<const char*>(array[i].data), array[i].size));
    }
    EXPECT_EQ(DctObject_FreeEntries(o, array), 0u);
    return out;
  }

  // Builds an element that borrows data, model and engine; the caller must keep them alive as long
  // as the element is used. The position is -1 unless the test sets it afterwards.
  static PublicTranscription element(uint32_t type, const void* data, uint32_t size, const char16_t* language,
                                     const char* model = nullptr, const char* engine = nullptr) {
    PublicTranscription e{type, data, size, {0, 0, 0, 0}, model, engine, -1};
    // At most three units are copied into a zeroed array of four, so the code always ends in a
    // NUL, and a shorter code stops at its own NUL.
    for (int i = 0; i < 3 && language[i]; ++i) e.language[i] = language[i];
    return e;
  }
};

// The edit operations: through the object's DctEdit interface in CE 6; the
// CE 5 object has no such interface, and there the functions are called.
struct EditOps {
  // With a null buffer, Save reports the size needed through size; with a buffer, size holds its
  // capacity on entry. The tests pass text as 1 for the text form and 0 for the binary one.
  QxResult (*Save)(void* object, uint32_t text, uint32_t flags, void* buffer, uint32_t* size);
  QxResult (*AddEntry)(void* object, const char16_t* key, const PublicTranscription* element);
  QxResult (*DeleteEntry)(void* object, const char16_t* key);
  QxResult (*Merge)(void* object, void* other);
};
// The object is read only in the branch that has an edit interface, hence maybe_unused. Both
// branches give the same four signatures, so a test body needs no edition check of its own.
EditOps editOf([[maybe_unused]] const DctObject* o) {
#if QX_EDITION_CE5
  return {DctObject_Save, DctObject_AddEntry, DctObject_DeleteEntry, DctObject_Merge};
#else
  return {o->editIface->Save, o->editIface->AddEntry, o->editIface->DeleteEntry, o->editIface->Merge};
#endif
}

TEST_F(DctObjectTest, BuiltInViewAdoptsTheFirstSubDictionarysLanguage) {
  const size_t before = liveBlocks();
  // Two entries share the key and the language. The lookup must therefore give two elements, while
  // the sub-dictionary list below gives a single description. No language code is passed to the
  // constructor, so ENU can come only from the data.
  Bytes data = writeDictionary({phonemeEntry(u"hello", {"h@lo"}, "ENU"), phonemeEntry(u"hello", {"hElo"}, "ENU")});
  DctObject* o = makeDct(nullptr, kDctFormatBinary, data, kDctModeView);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(text16(o->language), u"ENU");
  // An interface is identified by the address of the field inside the object that holds the table
  // pointer, not by the table itself.
  EXPECT_EQ(ooc::interfaceOf(o, kDctInterfaceId), &o->dctIface);
#if QX_EDITION_CE5
  EXPECT_EQ(ooc::interfaceOf(o, kDctEditInterfaceId), nullptr);  // that edition has no DctEdit
#else
  EXPECT_EQ(ooc::interfaceOf(o, kDctEditInterfaceId), &o->editIface);
#endif
  EXPECT_NE(ooc::interfaceOf(o, kAsrBaseInterfaceId), nullptr);
  EXPECT_EQ(ooc::asrBase(o).IsKindOf(o, kTypeDictionary), 1);
  EXPECT_EQ(ooc::asrBase(o).IsKindOf(o, kTypeLexicon), 0);

  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(dctOf(o).Lookup(o, u"hello", nullptr, &array, &count), 0u);
  ASSERT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(array[i].type, 1u);
    EXPECT_EQ(std::u16string(array[i].language), u"ENU");
    EXPECT_EQ(array[i].modelName, nullptr);
    EXPECT_EQ(array[i].pos, -1);
    // Phoneme strings are shown inside the view, which reads the data in place.
    EXPECT_GE(static_cast<const uint8_t*>(array[i].data), data.data());
    EXPECT_LT(static_cast<const uint8_t*>(array[i].data), data.data() + data.size());
  }
  // The second element is the second entry written, so entries of one key keep their order. Its
  // size is 6: four characters and two NULs, both part of the value.
  EXPECT_EQ(std::string(static_cast<const char*>(array[1].data), array[1].size), std::string("hElo\0\0", 6));
  EXPECT_EQ(dctOf(o).FreeEntries(o, array), 0u);

  DctSubDctDesc* descs = nullptr;
  ASSERT_EQ(DctObject_GetSubDctInfo(o, &descs, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(descs[0].type, 1u);
  EXPECT_EQ(text16(descs[0].language), u"ENU");
  EXPECT_EQ(descs[0].modelName, nullptr);
  EXPECT_EQ(DctObject_FreeSubDctInfo(o, descs, count), 0u);
  deleteObject(o);
  // The data vector is still alive here, so the count covers what the object and its lookups took,
  // and shows that each array was given back.
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(DctObjectTest, ConstructionRefusals) {
  const Bytes twoLanguages =
      writeDictionary({phonemeEntry(u"a", {"a"}, "ENU"), phonemeEntry(u"b", {"b"}, "DEU")});
  const Bytes english = writeDictionary({phonemeEntry(u"a", {"a"}, "ENU")});
  const Bytes noLanguage = writeDictionary({phonemeEntry(u"a", {"a"})});
  const Bytes empty = writeDictionary({});
  const Bytes text(kText, kText + sizeof kText - 1);
  // Appends a second sub-dictionary, in German, to the English text. The whole text then names two
  // languages, which a single object cannot hold.
  const std::string german = std::string(kText) +
                             "\r\n[SubHeader]\r\nLanguage = DEU\r\n\r\n[Data]\r\nhallo\t//halo\r\n";
  const Bytes twoLanguageText(german.begin(), german.end());
  // The rows also fix the order of the checks. Text in mode 1 normally gives 0x85F02403, but with
  // neither data nor code the answer is 0x80002007, so that test comes first. With a code and no
  // data, mode 1 is refused with 0x85F02403.
  const struct {
    const char* name;
    const Bytes* data;
    const char16_t* code;
    uint32_t format, mode;
    QxResult expected;
  } cases[] = {
      {"two languages", &twoLanguages, nullptr, kDctFormatBinary, 0, qx::result(0x85F02401)},
      {"another language than the code", &english, u"DEU", kDctFormatBinary, 1, qx::result(0x85F02401)},
      {"text of two languages", &twoLanguageText, nullptr, 1, 0, qx::result(0x85F02401)},
      {"no language anywhere", &noLanguage, nullptr, kDctFormatBinary, 0, qx::result(0x85F0240F)},
      {"empty data without a code", &empty, nullptr, kDctFormatBinary, 1, qx::result(0x85F0240F)},
      {"text in mode 1", &text, nullptr, 1, 1, qx::result(0x85F02403)},
      {"no data, no code, binary", nullptr, nullptr, kDctFormatBinary, 0, qx::result(0x80002007)},
      {"no data, no code, text in mode 1", nullptr, nullptr, 1, 1, qx::result(0x80002007)},
      {"no data in mode 1", nullptr, u"ENU", kDctFormatBinary, 1, qx::result(0x85F02403)},
  };
  const size_t before = liveBlocks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy. A case without data passes an explicit null pointer, since
    // data() of an empty vector need not be null and the two inputs have different expected
    // results.
    Bytes copy = c.data ? *c.data : Bytes{};
    QxResult r = 0;
    EXPECT_EQ(makeDct(c.code, c.format, c.data ? copy.data() : nullptr, uint32_t(copy.size()), c.mode, &r), nullptr);
    EXPECT_EQ(r, c.expected);
    // Checked after each case, so a leak is reported under the name of the refusal that caused it.
    EXPECT_EQ(liveBlocks(), before);
  }
  // A data size that is missing or zero.
  Bytes copy = english;
  // The constructor is called directly here because makeDct takes the size as a value and cannot
  // pass a missing size pointer. The same block serves both failed constructions and is then
  // deleted, so a refused object must remain deletable.
  auto* o = static_cast<DctObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(DctObject)));
  const uint32_t zero = 0;
  EXPECT_EQ(DctObject_Con(o, nullptr, rsrc, nullptr, kDctFormatBinary, copy.data(), nullptr, 0),
            qx::result(0x80002007));
  EXPECT_EQ(DctObject_Con(o, nullptr, rsrc, nullptr, kDctFormatBinary, copy.data(), &zero, 0),
            qx::result(0x80002007));
  deleteObject(o);
  EXPECT_EQ(liveBlocks(), before);
}

// The encoding of a text dictionary comes from its byte-order mark; without
// one, UTF-8 text is told from host-order UTF-16 by its lack of zero bytes.
TEST_F(DctObjectTest, TextDictionariesInEveryEncoding) {
  // The three bytes in front are the UTF-8 form of the byte-order mark. They must be skipped, or
  // the first line would no longer read as [Header].
  const std::string utf8(kText), marked = "\xEF\xBB\xBF" + utf8;
  // The last case picks its byte order from std::endian::native, so the unmarked text matches the
  // host on either kind of machine.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"UTF-8", Bytes(utf8.begin(), utf8.end())},
      {"UTF-8 with its mark", Bytes(marked.begin(), marked.end())},
      {"FF FE", utf16(utf8, false, true)},
      {"FE FF", utf16(utf8, true, true)},
      {"UTF-16 in the host's order without a mark", utf16(utf8, std::endian::native == std::endian::big, false)},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    DctObject* o = makeDct(nullptr, 1, c.bytes, kDctModeEditable);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(text16(o->language), u"ENU");
    // Each encoding must give the same narrow phoneme string with its two NULs, whatever the width
    // of the characters in the source.
    EXPECT_EQ(lookup(o, u"hello"), (std::vector<std::string>{std::string("1:h@lo\0\0", 8)}));
    deleteObject(o);
  }
}

TEST_F(DctObjectTest, ElementsBothWays) {
  const size_t before = liveBlocks();
  DctObject* o = makeDct(u"ENU", kDctFormatBinary, nullptr, 0, kDctModeEditable);
  ASSERT_NE(o, nullptr);
  const char16_t wide[] = u"w\u00e9";
  const uint8_t units[] = {1, 0, 2, 0};
  // 128 characters is the longest model name accepted; the 129-character name further down is
  // refused with 0x85F02007.
  const std::string model(128, 'm');
  // One row for each public element type. The sizes include terminators where the type has them:
  // "h@lo\0" is 6 bytes with the literal's implicit NUL, and the wide text is 6 bytes for two
  // characters and a NUL. The types 2 and 8 rows are plain bytes without one.
  const struct {
    uint32_t type;
    const void* data;
    uint32_t size;
    const char* model;
    const char* engine;
  } cases[] = {{1, "h@lo\0", 6, nullptr, nullptr},
               {2, "\x07\x07", 2, model.c_str(), "838860801"},
               {4, wide, sizeof wide, nullptr, nullptr},
               {8, units, sizeof units, "mdl", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    PublicTranscription e = element(c.type, c.data, c.size, u"ENU", c.model, c.engine);
    e.pos = 7;
    ASSERT_EQ(editOf(o).AddEntry(o, u"k", &e), 0u);
    // The elements of all rows pile up under the one key, so the filter on type and position 7 is
    // what brings the count down to one. The unfiltered lookup after the loop finds all four.
    DctSubDctDesc filter{c.type, nullptr, nullptr, nullptr, 7};
    PublicTranscription* array = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(DctObject_Lookup(o, u"k", &filter, &array, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(array[0].type, c.type);
    EXPECT_EQ(array[0].size, c.size);
    EXPECT_EQ(std::memcmp(array[0].data, c.data, c.size), 0);
    EXPECT_EQ(std::u16string(array[0].language), u"ENU");
    EXPECT_EQ(array[0].pos, 7);
    if (c.model) {
      ASSERT_NE(array[0].modelName, nullptr);
      // The name must be a copy held with the result, not the caller's pointer handed back.
      EXPECT_NE(array[0].modelName, c.model);
      EXPECT_EQ(std::string(array[0].modelName), c.model);  // a full 128-byte name ends in the copy's NUL
    } else {
      EXPECT_EQ(array[0].modelName, nullptr);
    }
    EXPECT_EQ(array[0].engineName ? std::string(array[0].engineName) : "", c.engine ? c.engine : "");
    EXPECT_EQ(DctObject_FreeEntries(o, array), 0u);
  }
  EXPECT_EQ(lookup(o, u"k").size(), 4u);

  // UTF-8 orthographic text of the service becomes UTF-16 with its NUL.
  const char utf8[] = "h\xc3\xa9";
  // Added through the dictionary service and not through the object, because the object's own type
  // 4 takes UTF-16. The input is 4 bytes (h, two bytes for the accented letter, NUL); the lookup
  // gives 6, which is two UTF-16 units and a NUL.
  const EdctEntry sz{EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_SZ_STRING, EDCT_INVALID_VALUE, "ENU", nullptr, nullptr,
                     utf8, sizeof utf8};
  ASSERT_EQ(edct_DctAddEntries(o->dictionary, u"u", &sz, 1), 0u);
  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(DctObject_Lookup(o, u"u", nullptr, &array, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(array[0].type, 4u);
  ASSERT_EQ(array[0].size, 6u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(array[0].data)), u"h\u00e9");
  EXPECT_EQ(DctObject_FreeEntries(o, array), 0u);

  // A pairing outside the table, an absent key, refused elements.
  const EdctEntry odd{EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_BINARY, EDCT_INVALID_VALUE, "ENU", nullptr, nullptr,
                      "x", 1};
  ASSERT_EQ(edct_DctAddEntries(o->dictionary, u"odd", &odd, 1), 0u);
  const size_t inUse = liveBlocks();
  EXPECT_EQ(DctObject_Lookup(o, u"odd", nullptr, &array, &count), qx::result(0x85F02000));
  EXPECT_EQ(liveBlocks(), inUse);
  // An absent key is no error: the call succeeds with a zero count and a null array, and
  // FreeEntries accepts that null. Callers can therefore free without testing. Deleting an absent
  // key, by contrast, is an error.
  EXPECT_EQ(DctObject_Lookup(o, u"absent", nullptr, &array, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(DctObject_FreeEntries(o, nullptr), 0u);
  // A language filter that matches nothing gives an empty result as well, even though the key
  // exists.
  const DctSubDctDesc german{1, u"DEU", nullptr, nullptr, EDCT_INVALID_VALUE};
  EXPECT_EQ(lookup(o, u"k", &german).size(), 0u);

  // Three refusals with separate results: a language other than the object's, a type outside 1, 2,
  // 4 and 8, and a model name one character too long.
  PublicTranscription e = element(1, "a\0", 3, u"DEU");
  EXPECT_EQ(DctObject_AddEntry(o, u"x", &e), qx::result(0x85F02401));
  e = element(16, "a\0", 3, u"ENU");
  EXPECT_EQ(DctObject_AddEntry(o, u"x", &e), qx::result(0x85F02402));
  const std::string tooLong(129, 'm');
  e = element(8, units, sizeof units, u"ENU", tooLong.c_str());
  EXPECT_EQ(DctObject_AddEntry(o, u"x", &e), qx::result(0x85F02007));

  EXPECT_EQ(editOf(o).DeleteEntry(o, u"u"), 0u);
  EXPECT_EQ(lookup(o, u"u").size(), 0u);
  EXPECT_EQ(DctObject_DeleteEntry(o, u"u"), qx::result(0x81e02404));
  deleteObject(o);
  EXPECT_EQ(liveBlocks(), before);
}

// GetInfo, GetKeys and the text save answer the size needed; a buffer too
// small gets 0x85F02009 with that size.
TEST_F(DctObjectTest, SizeProtocols) {
  DctObject* o = makeDct(u"ENU", kDctFormatBinary, nullptr, 0, kDctModeEditable);
  ASSERT_NE(o, nullptr);
  PublicTranscription e = element(1, "a\0", 3, u"ENU");
  ASSERT_EQ(DctObject_AddEntry(o, u"bc", &e), 0u);
  ASSERT_EQ(DctObject_AddEntry(o, u"a", &e), 0u);
  // The same element is added to the same key twice on purpose. Duplicates are kept, so the info
  // below counts 2 keys but 3 values.
  ASSERT_EQ(DctObject_AddEntry(o, u"a", &e), 0u);

  // The language string follows the structure in the same buffer: three characters and a NUL at
  // two bytes each make the 8.
  const uint32_t infoSize = uint32_t(sizeof(DctInfo)) + 8;
  uint32_t size = 0;
  EXPECT_EQ(dctOf(o).GetInfo(o, nullptr, &size), 0u);
  EXPECT_EQ(size, infoSize);
  // The 0xEE filling shows that a refused call writes nothing to the buffer. The 16 spare bytes
  // show that a successful call sets size to what was used, not to the capacity.
  Bytes buffer(infoSize + 16, 0xEE);
  size = infoSize - 1;
  EXPECT_EQ(DctObject_GetInfo(o, buffer.data(), &size), qx::result(0x85F02009));
  EXPECT_EQ(size, infoSize);
  EXPECT_EQ(buffer, Bytes(infoSize + 16, 0xEE));
  size = uint32_t(buffer.size());
  ASSERT_EQ(DctObject_GetInfo(o, buffer.data(), &size), 0u);
  EXPECT_EQ(size, infoSize);
  DctInfo info;
  std::memcpy(&info, buffer.data(), sizeof info);
  // The language pointer leads into the caller's buffer, so the information is valid only while
  // that buffer stays in place.
  EXPECT_EQ(static_cast<const void*>(info.language), buffer.data() + sizeof(DctInfo));
  EXPECT_EQ(std::u16string(info.language), u"ENU");
  EXPECT_EQ(info.keyCount, 2u);
  EXPECT_EQ(info.valueCount, 3u);

  // Two pointers, then "a" with its NUL (4 bytes) and "bc" with its NUL (6 bytes).
  const uint32_t keysSize = uint32_t(2 * sizeof(char16_t*) + 4 + 6);
  // 99 is a marker: the size query replaces it with the key count, while the call with a buffer
  // one byte short must leave it alone and correct only the size.
  uint32_t count = 99;
  size = 0;
  EXPECT_EQ(dctOf(o).GetKeys(o, nullptr, &count, &size), 0u);
  EXPECT_EQ(size, keysSize);
  EXPECT_EQ(count, 2u);
  Bytes keys(keysSize, 0);
  count = 99;
  size = keysSize - 1;
  EXPECT_EQ(DctObject_GetKeys(o, keys.data(), &count, &size), qx::result(0x85F02009));
  EXPECT_EQ(size, keysSize);
  EXPECT_EQ(count, 99u);
  size = keysSize;
  ASSERT_EQ(DctObject_GetKeys(o, keys.data(), &count, &size), 0u);
  ASSERT_EQ(count, 2u);
  const char16_t* pointers[2];
  std::memcpy(pointers, keys.data(), sizeof pointers);
  EXPECT_EQ(std::u16string(pointers[0]), u"a");
  EXPECT_EQ(std::u16string(pointers[1]), u"bc");
  // The pointers are in key order but the strings are not: "a" comes first in the pointer array
  // and its 4 bytes lie at the very end. Keys must be reached through the pointers and not by
  // walking the strings.
  EXPECT_EQ(static_cast<const void*>(pointers[0]), keys.data() + keysSize - 4);

  // The text save: the size, one byte short, and a buffer it fits.
  uint32_t textSize = 0;
  ASSERT_EQ(editOf(o).Save(o, 1, 0, nullptr, &textSize), 0u);
  Bytes text(textSize + 10, 0);
  size = textSize - 1;
  EXPECT_EQ(DctObject_Save(o, 1, 0, text.data(), &size), qx::result(0x85F02009));
  EXPECT_EQ(size, textSize);
  size = uint32_t(text.size());
  ASSERT_EQ(DctObject_Save(o, 1, 0, text.data(), &size), 0u);
  EXPECT_EQ(size, textSize + 10);  // a text that fits keeps the caller's size word
  // The same buffer and size worked with flags 0, so it is the nonzero flags word that the text
  // form refuses.
  EXPECT_EQ(DctObject_Save(o, 1, 1, text.data(), &size), qx::result(0x85F02007));
  // Cuts off the ten spare zero bytes, so that only the saved text is parsed again.
  text.resize(textSize);
  DctObject* fromText = makeDct(nullptr, 1, text, kDctModeEditable);
  ASSERT_NE(fromText, nullptr);
  EXPECT_EQ(lookup(fromText, u"a"), lookup(o, u"a"));
  deleteObject(fromText);

  // The binary save and a view over it.
  ASSERT_EQ(DctObject_Save(o, 0, 0, nullptr, &size), 0u);
  Bytes binary(size);
  ASSERT_EQ(DctObject_Save(o, 0, 0, binary.data(), &size), 0u);
  // The view reads binary in place, so the vector must outlive the view and must not be resized
  // meanwhile.
  DctObject* view = makeDct(nullptr, kDctFormatBinary, binary, kDctModeView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(lookup(view, u"bc"), lookup(o, u"bc"));
  deleteObject(view);
  deleteObject(o);

  // An editable text dictionary may start with neither data nor a language code, unlike the binary
  // format in the refusals above. Its information then has no string behind the structure.
  DctObject* bare = makeDct(nullptr, 1, nullptr, 0, kDctModeEditable);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->language, nullptr);
  size = 0;
  EXPECT_EQ(DctObject_GetInfo(bare, nullptr, &size), 0u);
  EXPECT_EQ(size, uint32_t(sizeof(DctInfo)));
  deleteObject(bare);
}

TEST_F(DctObjectTest, MergeTakesEveryEntryOfTheSameLanguage) {
  DctObject* a = makeDct(u"ENU", kDctFormatBinary, nullptr, 0, kDctModeEditable);
  // Both views read their vectors in place, so data and german must live until the views are
  // deleted at the end.
  Bytes data = writeDictionary({phonemeEntry(u"b", {"b1"}, "ENU"), phonemeEntry(u"b", {"b2"}, "ENU"),
                                phonemeEntry(u"c", {"c"}, "ENU")});
  DctObject* b = makeDct(nullptr, kDctFormatBinary, data, kDctModeView);
  Bytes german = writeDictionary({phonemeEntry(u"d", {"d"}, "DEU")});
  DctObject* d = makeDct(nullptr, kDctFormatBinary, german, kDctModeView);
  ASSERT_TRUE(a && b && d);
  ASSERT_EQ(editOf(a).Merge(a, b), 0u);
  // The two values of one key arrive in their original order, as separate entries.
  EXPECT_EQ(lookup(a, u"b"), (std::vector<std::string>{std::string("1:b1\0\0", 6), std::string("1:b2\0\0", 6)}));
  EXPECT_EQ(lookup(a, u"c").size(), 1u);
  EXPECT_EQ(DctObject_Merge(a, d), qx::result(0x85F02401));
  // The language is checked before anything is taken: after the refusal the German key is not in
  // the target.
  EXPECT_EQ(lookup(a, u"d").size(), 0u);
  // A view cannot take entries.
  EXPECT_EQ(DctObject_Merge(b, a), qx::result(0x81e02403));
  deleteObject(d);
  deleteObject(b);
  deleteObject(a);
}

// Every allocation of a construction and of a lookup fails in turn: each
// failure is an out-of-memory word and leaves no block behind.
TEST_F(DctObjectTest, AllocationFailuresInTurn) {
  const Bytes data = writeDictionary({phonemeEntry(u"hello", {"h@lo"}, "ENU"), phonemeEntry(u"b", {"b"}, "ENU")});
  const Bytes text(kText, kText + sizeof kText - 1);
  const struct {
    const char* name;
    const Bytes* bytes;
    uint32_t format, mode;
  } cases[] = {{"view", &data, kDctFormatBinary, kDctModeView},
               {"editable", &data, kDctFormatBinary, kDctModeEditable},
               {"text", &text, 1, kDctModeEditable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = liveBlocks();
    // Fails the first allocation, then the second, and so on until a construction succeeds because
    // n has passed its last one. With three allocations, n = 1 to 3 fail and n = 4 ends the loop.
    // The bound of 500 stops a run that never succeeds.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LT(n, 500);
      Bytes copy = *c.bytes;
      // The object's block and the data copy are made before the fault is armed, so n counts from
      // the constructor's own first allocation.
      auto* o = static_cast<DctObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(DctObject)));
      ASSERT_NE(o, nullptr);
      uint32_t size = uint32_t(copy.size());
      plat::faults::failAllocation(n);
      const QxResult r = DctObject_Con(o, nullptr, rsrc, nullptr, c.format, copy.data(), &size, c.mode);
      // Disarmed before any check, so that neither the test framework nor the deletion runs into
      // the fault.
      plat::faults::reset();
      if (r == 0) {
        // And the lookup's own allocations.
        for (int m = 1;; ++m) {
          ASSERT_LT(m, 50);
          PublicTranscription* array = nullptr;
          uint32_t count = 0;
          plat::faults::failAllocation(m);
          const QxResult found = DctObject_Lookup(o, u"hello", nullptr, &array, &count);
          plat::faults::reset();
          if (found == 0) {
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(DctObject_FreeEntries(o, array), 0u);
            break;
          }
          // Only the number part of the result is compared, because the upper part may differ with
          // the place that reports the failure.
          EXPECT_EQ(qx::resultNumber(found), qx::generic(0x00A)) << std::hex << found;
          EXPECT_EQ(array, nullptr);
        }
        deleteObject(o);
        break;
      }
      EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << std::hex << r;
      // A half-built object is deleted like a finished one, so the constructor must leave its
      // fields in a state the destructor can handle at each point of failure.
      deleteObject(o);
      EXPECT_EQ(liveBlocks(), before);
    }
    EXPECT_EQ(liveBlocks(), before);
  }
}

}  // namespace
