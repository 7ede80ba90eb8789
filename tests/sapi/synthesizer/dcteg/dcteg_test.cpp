#include <gtest/gtest.h>

#include <cstring>

#include "recognizer/lexicon/dictionary/edct.h"
#include "tests/sapi/synthesizer/dcteg/dcteg_fixture.h"

namespace {

using qtest::textDictionary;

class DctegLoadTest : public qtest::DctegTest {};

TEST_F(DctegLoadTest, SearchOrderEnableAndDisable) {
  SafeHandle d1 = loadFile("d1.txt", textDictionary("ENU", "word\t//p1\n"));
  SafeHandle d2 = loadFile("d2.txt", textDictionary("ENU", "word\t//p2\n"));
  SafeHandle d3 = loadFile("d3.txt", textDictionary("ENU", "word\t//p3\n"));
  EXPECT_EQ(lookup("word"), phonemes("p3"));  // the reverse of the load order
  EXPECT_EQ(dcteg_DctEnable(object, d2, 0), qx::result(0x8500241A));
  ASSERT_EQ(dcteg_DctDisable(object, d2), 0u);
  EXPECT_EQ(dcteg_DctDisable(object, d2), qx::result(0x8500240D));
  ASSERT_EQ(dcteg_DctEnable(object, d2, 0), 0u);
  EXPECT_EQ(lookup("word"), phonemes("p2"));  // d2, d3, d1
  ASSERT_EQ(dcteg_DctDisable(object, d3), 0u);
  ASSERT_EQ(dcteg_DctEnable(object, d3, 0), qx::result(0x85002419));  // d2 holds position 0
  ASSERT_EQ(dcteg_DctEnable(object, d3, 5), 0u);
  ASSERT_EQ(dcteg_DctDisable(object, d2), 0u);
  EXPECT_EQ(lookup("word"), phonemes("p3"));  // d3 (5), d1, d2
  ASSERT_EQ(dcteg_DctDisableAll(object), 0u);
  EXPECT_EQ(lookup("word"), "error " + std::to_string(dcteg::kNotFound));
  ASSERT_EQ(dcteg_DctEnable(object, d1, dcteg::kNoPosition), 0u);
  EXPECT_EQ(lookup("word"), phonemes("p1"));
  EXPECT_EQ(dcteg_DctUnload(object, d1), 0u);
  EXPECT_EQ(dcteg_DctUnload(object, d1), qx::result(0x85002014));
}

TEST_F(DctegLoadTest, ListInsertsAtAPosition) {
  dcteg::Dictionary a{}, b{}, c{};
  dcteg::List list{heap, nullptr, nullptr};
  EXPECT_EQ(dcteg::listInsertAt(&list, &a, 4), 0u);
  EXPECT_EQ(dcteg::listInsertAt(&list, &b, 2), 0u);
  EXPECT_EQ(dcteg::listInsertAt(&list, &c, 4), dcteg::kListRefused);
  EXPECT_EQ(dcteg::listInsertAt(&list, &c, dcteg::kNoPosition), 0u);
  EXPECT_EQ(list.tail->dictionary, &c);  // as a newly loaded one: the head has a position
  ASSERT_EQ(dcteg::listRemove(&list, &c), 0u);
  EXPECT_EQ(list.head->dictionary, &b);
  EXPECT_EQ(list.head->next->dictionary, &a);
  EXPECT_EQ(list.tail->dictionary, &a);
  dcteg::listFree(&list);
}

TEST_F(DctegLoadTest, SourcesThatAreRefused) {
  loadFile("d.txt", textDictionary("ENU", "a\t//x\n"));
  loadFile("d.txt", textDictionary("ENU", "a\t//y\n"), qx::result(0x85002418));
  // A missing mime type is refused before the file is opened.
  DctegSource noMime{"\\no\\such\\file", nullptr, 0, nullptr, SafeHandle{}};
  SafeHandle d{};
  EXPECT_EQ(dcteg_DctLoad(object, &noMime, &d), qx::result(0x85002416));
  loadMemory("[Header]\n", "text/plain", qx::result(0x85002416));
  EXPECT_EQ(dcteg_DctLoad(object, nullptr, &d), qx::result(0x85002007));
  // A URL without a network object fails without reading a file.
  const std::string url = "http://host/d.txt";
  DctegSource web{url.c_str(), nullptr, 0, dcteg::kTextMime, SafeHandle{}};
  RegisteredObject* none = nullptr;
  const QxResult missing = objc_GetObject(registry, "INET", &none);
  EXPECT_NE(missing, 0u);
  EXPECT_EQ(dcteg_DctLoad(object, &web, &d), missing);
  // Data the service cannot read.
  loadMemory("[Header]\nName = x\n[Data]\nno value\n", dcteg::kTextMime, qx::result(0x81e0210b));
  const std::string garbage("\x40\0\0\0\0\0\1\0garbage", 15);
  DctegSource bad{nullptr, garbage.data(), uint32_t(garbage.size()), dcteg::kBinaryMime, SafeHandle{}};
  EXPECT_NE(dcteg_DctLoad(object, &bad, &d), 0u);
  EXPECT_EQ(static_cast<dcteg::Object*>(object.ptr)->list.head->next, nullptr);  // only d.txt is listed
}

TEST_F(DctegLoadTest, BinaryDictionaryFromMemoryAndReload) {
  // A binary dictionary saved by this library's own dictionary service.
  const EdctInterface* e = nullptr;
  ASSERT_EQ(edct_GetInterface(0, &e), 0u);
  EdctHandle h{};
  ASSERT_EQ(e->DctOpen(rsrc, nullptr, 0, 0, nullptr, nullptr, &h), 0u);
  const char value[] = "b1\0";
  EdctEntry entry{0, 0, EDCT_INVALID_VALUE, "enu", nullptr, nullptr, value, 4};
  ASSERT_EQ(e->DctAddEntries(h, u"bin", &entry, 1), 0u);
  uint32_t size = 0;
  ASSERT_EQ(e->DctSaveBinary(h, nullptr, &size, 0), 0u);
  std::string block(size, '\0');
  ASSERT_EQ(e->DctSaveBinary(h, block.data(), &size, 0), 0u);
  ASSERT_EQ(e->DctClose(h), 0u);
  uint32_t platform = 0;
  std::memcpy(&platform, block.data() + 20, 4);
  EXPECT_EQ(platform, 0u);  // written by the text-to-speech server

  SafeHandle d = loadMemory(block, dcteg::kOctetMime);
  EXPECT_EQ(lookup("bin"), phonemes("b1"));
  // Scrambled data from memory: the caller's bytes stay as they were.
  ASSERT_EQ(e->DctOpen(rsrc, nullptr, 0, 0, nullptr, nullptr, &h), 0u);
  ASSERT_EQ(e->DctAddEntries(h, u"scr", &entry, 1), 0u);
  ASSERT_EQ(e->DctSaveBinary(h, nullptr, &size, kEdctSaveScrambled), 0u);
  std::string scrambled(size, '\0');
  ASSERT_EQ(e->DctSaveBinary(h, scrambled.data(), &size, kEdctSaveScrambled), 0u);
  ASSERT_EQ(e->DctClose(h), 0u);
  const std::string original = scrambled;
  loadMemory(scrambled, dcteg::kBinaryMime);
  EXPECT_EQ(scrambled, original);
  EXPECT_EQ(lookup("scr"), phonemes("b1"));
  EXPECT_EQ(dcteg_DctReload(object, d), qx::result(0x85002415));  // memory data has no name

  SafeHandle f = loadFile("f.txt", textDictionary("ENU", "new\t//n1\n"));
  dir.write("f.txt", textDictionary("ENU", "new\t//n2\n"));
  ASSERT_EQ(dcteg_DctReload(object, f), 0u);
  EXPECT_EQ(lookup("new"), phonemes("n2"));
}

class DctegLookupTest : public qtest::DctegTest {};

TEST_F(DctegLookupTest, LanguageFallsThroughToTheCallback) {
  loadFile("enu.txt", textDictionary("ENU", "word\t//en\n"));
  loadFile("deu.txt", textDictionary("DEU", "word\t//de\nwort\t//de\n"));
  EXPECT_EQ(lookup("word"), phonemes("en"));  // the German dictionary is first but of another language
  setParam("langcode", "deu");
  EXPECT_EQ(lookup("word"), phonemes("de"));  // compared without case
  setParam("langcode", "ENU");
  EXPECT_EQ(lookup("wort"), "error " + std::to_string(dcteg::kNotFound));
  auto callback = [](void*, const char* word, uint16_t* size, char* text) -> int32_t {
    if (std::strcmp(word, "wort") != 0) return -1;
    std::strcpy(text, "cb");
    *size = 2;
    return 0;
  };
  ASSERT_EQ(dcteg_SetLookupCallBack(object, callback, nullptr), 0u);
  EXPECT_EQ(lookup("wort"), "cb");
  EXPECT_EQ(lookup("other"), "error " + std::to_string(dcteg::kNotFound));
}

TEST_F(DctegLookupTest, PhonemeAnswerMustFit) {
  // A value of 10 bytes needs 17: a dictionary whose answer does not fit
  // answers nothing, and the search goes on.
  loadFile("p.txt", textDictionary("ENU", "w\t//abcdefgh\n"));
  EXPECT_EQ(lookup("w", 16), "error " + std::to_string(dcteg::kNotFound));
  EXPECT_EQ(lookup("w", 17), phonemes("abcdefgh"));
}

TEST_F(DctegLookupTest, ReplacementTextsInTheEnginesCharacterSet) {
  loadFile("w.txt", textDictionary("ENU", "euro\tw\xC3\xB6rld\n", "EDCT_CONTENT_ORTHOGRAPHIC", "EDCT_REPR_WSZ_STRING"));
  loadFile("s.txt", textDictionary("ENU", "pound\t\xC2\xA3sign\n", "EDCT_CONTENT_ORTHOGRAPHIC", "EDCT_REPR_SZ_STRING"));
  EXPECT_EQ(lookup("euro"), std::string("w\xF6rld", 6));  // with its NUL
  EXPECT_EQ(lookup("pound"), std::string("\xA3sign", 6));
  EXPECT_EQ(lookup("euro", 4), "error " + std::to_string(dcteg::kNotFound));  // does not fit
  // The key itself is converted from the engine's character set.
  loadFile("k.txt", textDictionary("ENU", "caf\xC3\xA9\t//kafe\n"));
  EXPECT_EQ(lookup("caf\xE9"), phonemes("kafe"));
}

TEST_F(DctegLookupTest, AnswersCarryNoControlByte) {
  loadFile("esc.txt", textDictionary("ENU", "p\t//a\x1b\\pause=9\\b\n"));
  loadFile("esc2.txt",
           textDictionary("ENU", "t\tx\x1bvol=1y\n", "EDCT_CONTENT_ORTHOGRAPHIC", "EDCT_REPR_WSZ_STRING"));
  EXPECT_EQ(lookup("p"), phonemes("a\\pause=9\\b"));
  EXPECT_EQ(lookup("t"), std::string("xvol=1y", 8));
}

TEST_F(DctegLookupTest, BinaryValuesAnswerNothing) {
  loadFile("p.txt", textDictionary("ENU", "bin\t//pp\n"));
  loadFile("b.txt", textDictionary("ENU", "bin\t41 42\n", "EDCT_CONTENT_USERWORDS", "EDCT_REPR_BINARY"));
  // The binary value is first in the order and answers nothing; the next
  // dictionary's phonemes are the answer.
  EXPECT_EQ(lookup("bin"), phonemes("pp"));
}

TEST_F(DctegLookupTest, OnlyTheRecordsOwnObjectAnswers) {
  loadFile("d.txt", textDictionary("ENU", "word\t//p\n"));
  // Another resource record with the same registry does not own the object.
  ResourceRecord other = *record;
  EXPECT_EQ(dcteg_Lookup(&other, "word", nullptr, nullptr), qx::result(0x85002000));
  char text[16];
  uint16_t size = sizeof text;
  EXPECT_EQ(dcteg_Lookup(&other, "word", &size, text), qx::result(0x85002000));
  // Without the language parameter the walk fails.
  ASSERT_EQ(paramc_ParamRemove(params, "langcode"), 0u);
  EXPECT_EQ(dcteg_Lookup(record, "word", &size, text), qx::result(0x85002000));
}

TEST_F(DctegLookupTest, InterfaceAndHandles) {
  void* table = nullptr;
  EXPECT_EQ(dcteg_GetInterface(0, &table), 0u);
  EXPECT_EQ(static_cast<DctegInterface*>(table)->Lookup, dcteg_Lookup);
  EXPECT_EQ(static_cast<DctegInterface*>(table)->reserved[1], 0u);
  EXPECT_EQ(dcteg_GetInterface(2, &table), qx::result(0x8DC3E001));
  EXPECT_EQ(dcteg_GetInterface(0x100, &table), qx::kCe5 ? 0u : qx::result(0x8DC3E001));
  SafeHandle d{};
  EXPECT_NE(dcteg_DctDisable(object, SafeHandle{object.ptr, 753}), 0u);
  EXPECT_NE(dcteg_DctLoad(SafeHandle{object.ptr, 751}, nullptr, &d), 0u);
  EXPECT_EQ(dcteg_ObjOpen(cls, ResourceHandle{}, &d), qx::result(0x85002007));
  EXPECT_NE(dcteg_ObjOpen(SafeHandle{cls.ptr, 752}, rsrc, &d), 0u);
}

}  // namespace
