// The buffer context's blobs, user words, removals and image copies: a
// context saved and loaded again (read-only in place or as an editable
// copy), two merged, blobs refused, user-word items marking the context
// as bound to the engine data, entries removed, the image copied out with
// the two-call sizes, and phrase entries split into words.
#include <algorithm>
#include <cstring>
#include <string>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/api/context/ctx_buf_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

class CtxBufBlobTest : public CtxBufTest {
 protected:
  // An empty context with one entry "w" (value 7, two units).
  CtxBufObject* withWord() {
    CtxBufObject* o = empty();
    uint32_t index = 0;
    EXPECT_EQ(CtxBufObject_AddEntry(o, nullptr, &given_, 1, u"w", 7, nullptr, 0, nullptr, 0, &index), 0u);
    return o;
  }
  static bool hasChunk(const std::vector<uint8_t>& b, uint32_t id) {
    BinBlockReader reader;
    if (BinBlockReader_Con(&reader, b.data(), b.size()) != 0) return false;
    const bool has = BinBlockReader_HasChunk(&reader, id) != 0;
    BinBlockReader_Term(&reader);
    return has;
  }

  std::vector<uint16_t> units_{3, 4};
  PublicTranscription given_{kCtxBufSpeechUnits, units_.data(), 4, {}, nullptr, nullptr, -1};
};

TEST_F(CtxBufBlobTest, BlobsLoadAgainAndMerge) {
  const std::vector<uint8_t> saved = blob(withWord());
  EXPECT_FALSE(hasChunk(saved, 50));  // not bound to the engine data
  CtxBufObject* readOnly = nullptr;
  ASSERT_EQ(load(false, {&saved}, &readOnly), 0u);
  EXPECT_EQ(texts(readOnly), (std::vector<std::u16string>{u".START", u".STOP", u"w"}));
  EXPECT_EQ(values(readOnly), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 7}));
  EXPECT_EQ(CtxBufObject_RemoveEntry(readOnly, 2), 0x85F03570u);
  uint32_t index = 0;
  EXPECT_EQ(CtxBufObject_AddEntry(readOnly, nullptr, &given_, 1, u"x", 1, nullptr, 0, nullptr, 0, &index),
            0x85F03570u);
  EXPECT_EQ(CtxBufObject_InsertItems(readOnly, &given_, 1, 0), qx::result(0x85F02012));  // not user words

  // Two blobs merged into one editable context: texts and values in blob order.
  CtxBufObject* merged = nullptr;
  ASSERT_EQ(load(true, {&saved, &saved}, &merged), 0u);
  EXPECT_EQ(values(merged).size(), 6u);
  EXPECT_EQ(texts(merged)[5], u"w");
  ASSERT_EQ(CtxBufObject_AddEntry(merged, nullptr, &given_, 1, u"x", 1, nullptr, 0, nullptr, 0, &index), 0u);
  EXPECT_EQ(index, 6u);
}

TEST_F(CtxBufBlobTest, BlobsThatCannotGoTogetherAreRefused) {
  CtxBufObject* o = withWord();
  const std::vector<uint8_t> full = blob(o), noValues = blob(o, true, false);
  std::vector<uint8_t> otherVersion;
  {
    // The same context bound to the engine data of another version.
    const uint8_t item[4] = {1, 0, 0, 0};
    PublicTranscription user{kCtxBufUserWords, item, 4, {}, nullptr, nullptr, -1};
    ASSERT_EQ(CtxBufObject_InsertItems(o, &user, 1, 1), 0u);
    EXPECT_EQ(o->engineDataDependent, 1u);
    const std::vector<uint8_t> bound = blob(o);
    ASSERT_TRUE(hasChunk(bound, 50));
    EXPECT_EQ(load(false, {&bound}), 0u);
    otherVersion = bound;
    const std::string version = kVersion;
    auto at = std::search(otherVersion.begin(), otherVersion.end(), version.begin(), version.end());
    ASSERT_NE(at, otherVersion.end());
    *at = '9';
  }
  struct Case {
    const char* what;
    bool editable;
    std::vector<const std::vector<uint8_t>*> blobs;
    QxResult result;
  };
  const Case cases[] = {
      {"only the first with values", true, {&full, &noValues}, 0x85F03654},
      {"several read-only", false, {&full, &full}, qx::result(0x85F02012)},
      {"another data version", false, {&otherVersion}, 0x85F02280},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.editable, c.blobs), c.result) << c.what;
}

TEST_F(CtxBufBlobTest, UserWordsRemovalsAndTheImageCopy) {
  CtxBufObject* o = withWord();
  const uint8_t item[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  PublicTranscription user{kCtxBufUserWords, item, 8, {}, nullptr, nullptr, -1};
  // The new state follows the entry the flag names.
  ASSERT_EQ(CtxBufObject_InsertItems(o, &user, 1, 0), 0u);
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u"", u".STOP", u"w"}));
  EXPECT_EQ(values(o), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 7}));
  EXPECT_NE(CtxBufObject_InsertItems(o, &user, 1, 9), 0u);  // no entry 9
  EXPECT_EQ(texts(o).size(), 4u);

  const uint32_t textBytes = o->textBytes;
  ASSERT_EQ(CtxBufObject_RemoveEntry(o, 3), 0u);
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u"", u".STOP"}));
  EXPECT_EQ(values(o).size(), 3u);
  EXPECT_EQ(o->textBytes, textBytes - 4);

  // The image, texts and values: sizes first, then the copies.
  uint32_t imageSize = 0, textSize = 0, valueSize = 0;
  ASSERT_EQ(CtxBufObject_GetImage(o, nullptr, &imageSize, nullptr, &textSize, nullptr, &valueSize, 0, 2, 0), 0u);
  EXPECT_EQ(imageSize, o->imageSize);
  EXPECT_EQ(valueSize, 12u);
  std::vector<uint8_t> image(imageSize), textCopy(textSize), valueCopy(valueSize);
  ASSERT_EQ(CtxBufObject_GetImage(o, image.data(), &imageSize, textCopy.data(), &textSize, valueCopy.data(),
                                  &valueSize, 0, 2, 0),
            0u);
  EXPECT_EQ(std::memcmp(image.data(), o->image, imageSize), 0);
  uint32_t firstValue = 0;
  std::memcpy(&firstValue, valueCopy.data(), 4);
  EXPECT_EQ(firstValue, 0xFFFFFFFFu);
}

TEST_F(CtxBufBlobTest, APhraseEntrySplitsIntoItsWords) {
  const char phonemes[] = "#a b_c d#\0";
  const PublicTranscription t{kCtxBufLookUp, phonemes, sizeof phonemes, {}, nullptr, nullptr, -1};
  const CtxBufEntry phrase{5, u"one two", 1, &t};
  CtxBufEntry* entries = nullptr;
  uint32_t count = 0;
  CtxBufObject* o = empty();
  ASSERT_EQ(CtxBufObject_SplitPhraseEntry(o, &phrase, &entries, &count), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(entries[0].text), u"one");
  EXPECT_EQ(std::u16string(entries[1].text), u"two");
  EXPECT_STREQ(static_cast<const char*>(entries[0].transcriptions[0].data), "#a b#");
  EXPECT_STREQ(static_cast<const char*>(entries[1].transcriptions[0].data), "#c d#");
  heap_Free(ooc::heapOf(o), entries);
  // Words and pieces that do not match leave the entry whole.
  const CtxBufEntry single{5, u"one", 1, &t};
  ASSERT_EQ(CtxBufObject_SplitPhraseEntry(o, &single, &entries, &count), 0u);
  EXPECT_EQ(count, 1u);
  heap_Free(ooc::heapOf(o), entries);
}

}  // namespace
}  // namespace qtest
