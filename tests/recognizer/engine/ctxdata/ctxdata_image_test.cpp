/*
 * Exercises the accessors over context images and blobs, and the handles built on them, using byte
 * vectors made in memory. Many tests start from the image of three words: one reads it through the
 * accessor, others damage copies of it and expect creation to return an error status and no
 * handle. The expected offsets and table values rest on that fixture, so a change to it shifts the
 * numbers here, including the word indexes that the damaging cases overwrite.
 */
#include <functional>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/ctxdata/ctx_fixture.h"

namespace {

using ctxtest::word;
using ctxtest::words;

class CtxImageTest : public ctxtest::CtxTest {};

TEST_F(CtxImageTest, AccessorReadsAWordListAsTheCompilerWritesIt) {
  std::vector<uint8_t> image = fixtures::writeContextImage(ctxtest::threeWords());
  ContextImageAccessor a = accessor(image.data());
  EXPECT_EQ(a.isValid(&a), 1u);
  EXPECT_EQ(a.getSize(&a), image.size());
  EXPECT_EQ(std::memcmp(a.getLanguageBlock(&a), "ENU test", 8), 0);
  EXPECT_EQ(a.setting[0](&a), 200u);
  EXPECT_EQ(a.setting[4](&a), 6u);  // pool length: 2 + 1 + 2 + 1 units besides the kinds
  EXPECT_EQ(a.getEntryCount(&a), 5u);
  EXPECT_EQ(a.getItemCount(&a), 4u);
  EXPECT_EQ(a.getLinkCount(&a), 6u);
  EXPECT_EQ(a.one[0](&a) + a.one[1](&a), 2u);
  EXPECT_EQ(a.getFurtherCount(&a), 0xFFFFFFFFu);
  EXPECT_EQ(a.getStartEntry(&a), 0u);
  EXPECT_EQ(a.getEndEntry(&a), 1u);
  EXPECT_EQ(a.getStringPool(&a), image.data() + 184);
  EXPECT_EQ(a.getEntryItemTable(&a), image.data() + 184 + 20);
  // Two lists of bounds share this table. Five entries need six bounds, which index the table
  // itself and so begin at 6, just past themselves; four items need five bounds, counted in pool
  // units. Entry 3 spans 7 to 9, which is items 1 and 2, and item 2 spans units 5 to 8, the three
  // units checked below.
  EXPECT_EQ(words(a.getEntryItemTable(&a), 11), (std::vector<uint32_t>{6, 6, 6, 7, 9, 10, 0, 3, 5, 8, 10}));
  const auto* flags = static_cast<const uint16_t*>(a.getEntryFlags(&a));
  EXPECT_EQ(flags[0], 1u);
  EXPECT_EQ(flags[1], 2u);
  EXPECT_EQ(flags[4], 128u);
  EXPECT_EQ(successors(image.data(), 0), (std::vector<uint32_t>{2, 3, 4}));
  EXPECT_EQ(successors(image.data(), 1), (std::vector<uint32_t>{}));
  EXPECT_EQ(item(image.data(), 2), (std::vector<uint16_t>{1, 8, 9}));
  EXPECT_EQ(ctxdata_ImageHasKind2Entry(&a), 0u);

  // The second argument of setFlags chooses between setting the mask's bits (1) and clearing them
  // (0). From 2, setting 4 gives 6, and clearing 2 then leaves 4.
  EXPECT_EQ(a.testFlags(&a, 6), 2u);
  a.setFlags(&a, 1, 4);
  EXPECT_EQ(a.testFlags(&a, 0xFF), 6u);
  a.setFlags(&a, 0, 2);
  EXPECT_EQ(a.testFlags(&a, 0xFF), 4u);
}

TEST_F(CtxImageTest, KindTwoItemIsFound) {
  fixtures::ContextImageDesc d = ctxtest::threeWords();
  // An item's first unit is its kind. This turns item 2, the second of entry 3, from {1, 8, 9}
  // into {2, 8, 9}, so a search that stopped at each entry's first item would miss it.
  d.entries[3].items[1][0] = 2;
  std::vector<uint8_t> image = fixtures::writeContextImage(d);
  ContextImageAccessor a = accessor(image.data());
  EXPECT_EQ(ctxdata_ImageHasKind2Entry(&a), 1u);
}

TEST_F(CtxImageTest, ContextCarriesSettingsAndRefusesDestroyWhileInUse) {
  std::vector<uint8_t> image = fixtures::writeContextImage(ctxtest::threeWords());
  const uintptr_t settings[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  CtxContextHandle* h = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), settings, &h), kCtxOk);
  EXPECT_EQ(h->image, image.data());
  EXPECT_EQ(h->settings[8], 9u);
  h->inUse = 1;
  // The refusal must leave the handle alive, because the same pointer is used again and destroyed
  // once inUse is back at zero.
  EXPECT_EQ(ctxdata_ContextDestroy(h), kCtxInUse);
  h->inUse = 0;
  EXPECT_EQ(ctxdata_ContextDestroy(h), kCtxOk);
  EXPECT_EQ(ctxdata_ContextDestroy(nullptr), kCtxOk);

  ASSERT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), nullptr, &h), kCtxOk);
  EXPECT_EQ(h->settings[0] | h->settings[8], 0u);
  ctxdata_ContextDestroy(h);
}

TEST_F(CtxImageTest, DataHandles) {
  CtxDataHandle* d = nullptr;
  int data = 0;
  EXPECT_EQ(ctxdata_DataCreate(heap_, nullptr, &d), kCtxNullArgument);
  EXPECT_EQ(ctxdata_DataCreate(heap_, &data, nullptr), kCtxNullArgument);
  ASSERT_EQ(ctxdata_DataCreate(heap_, &data, &d), kCtxOk);
  EXPECT_EQ(d->data, &data);
  EXPECT_EQ(ctxdata_DataDestroy(d), kCtxOk);
  EXPECT_EQ(ctxdata_DataDestroy(nullptr), kCtxOk);
  plat::faults::failAllocation(1);
  EXPECT_EQ(ctxdata_DataCreate(heap_, &data, &d), kCtxOutOfMemory);
}

TEST_F(CtxImageTest, EveryFormTheSystemWritesIsAccepted) {
  fixtures::ContextImageDesc withBounds = ctxtest::threeWords();
  for (auto& e : withBounds.entries) e.successors.clear();
  fixtures::ContextImageDesc withoutBounds = withBounds;
  withoutBounds.bounds = false;
  fixtures::ContextImageDesc empty = fixtures::wordList(ctxtest::lang(), {});
  for (const auto* d : {&withBounds, &withoutBounds, &empty}) {
    std::vector<uint8_t> image = fixtures::writeContextImage(*d);
    CtxContextHandle* h = create(image);
    ctxdata_ContextDestroy(h);
  }
}

struct Corruption {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

void setWord(std::vector<uint8_t>& image, size_t w, uint32_t v) { std::memcpy(&image[4 * w], &v, 4); }

TEST_F(CtxImageTest, InconsistentImagesAreRefused) {
  const std::vector<uint8_t> good = fixtures::writeContextImage(ctxtest::threeWords());
  const uint32_t a = (184 + 20) / 4;  // array A as a word index
  // Array A starts at word 51. Its first bound must be 6 and the bounds must not fall: a + 4 holds
  // 9, and a 6 there drops below the 7 before it. Writing 0 at a + 7 gives item 0 the empty span 0
  // to 0, and 11 at a + 10 passes the pool's 10 units. The image's last word is a successor, and
  // with five entries the highest valid one is 4.
  const Corruption cases[] = {
      {"mark 7", [](auto& i) { setWord(i, 0, 7); }},
      {"truncated header", [](auto& i) { i.resize(100); }},
      {"header alone", [](auto& i) {
         // The size word is lowered to match, so what is wrong is the missing arrays and not a
         // disagreement about length.
         i.resize(184);
         setWord(i, 1, 184);
       }},
      {"truncated arrays", [](auto& i) { i.resize(i.size() - 4); }},
      {"size word beyond the bytes", [](auto& i) { setWord(i, 1, uint32_t(i.size() + 4)); }},
      {"size word short", [](auto& i) { setWord(i, 1, uint32_t(i.size() - 4)); }},
      {"entry count raised", [](auto& i) { setWord(i, 39, 6); }},
      {"huge item count", [](auto& i) { setWord(i, 40, 0x40000000); }},
      {"pool length raised", [](auto& i) { setWord(i, 38, 7); }},
      {"link count raised", [](auto& i) { setWord(i, 41, 7); }},
      {"first entry bound", [a](auto& i) { setWord(i, a, 5); }},
      {"falling entry bounds", [a](auto& i) { setWord(i, a + 4, 6); }},
      {"empty item", [a](auto& i) { setWord(i, a + 7, 0); }},
      {"item beyond the pool", [a](auto& i) { setWord(i, a + 10, 11); }},
      {"successor out of range", [](auto& i) { setWord(i, i.size() / 4 - 1, 5); }},
      {"start entry out of range", [](auto& i) { setWord(i, 42, 5); }},
      {"no entry for the start and the end", [](auto& i) { i = fixtures::writeContextImage(fixtures::ContextImageDesc{}); }},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good;
    c.apply(image);
    CtxContextHandle* h = nullptr;
    EXPECT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), nullptr, &h), kCtxBadImage);
    EXPECT_EQ(h, nullptr);
  }
  std::vector<uint8_t> image = good;
  CtxContextHandle* h = nullptr;
  EXPECT_EQ(ctxdata_ContextCreate(heap_, nullptr, 0, nullptr, &h), kCtxNullArgument);
  EXPECT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), nullptr, nullptr), kCtxNullArgument);
  plat::faults::failAllocation(1);
  EXPECT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), nullptr, &h), kCtxOutOfMemory);
}

TEST_F(CtxImageTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> good = fixtures::writeContextImage(ctxtest::threeWords());
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);  // exactly `length` bytes for the sanitizer
    CtxContextHandle* h = nullptr;
    // At length 0 the pointer is null, which has a status of its own, so this asks only for
    // something other than success.
    EXPECT_NE(ctxdata_ContextCreate(heap_, cut.empty() ? nullptr : cut.data(), cut.size(), nullptr, &h), kCtxOk);
    std::vector<uint8_t> out(good.size());
    // The swap gets a valid pointer even at length 0, and an output of full size, so only the cut
    // input is left to refuse.
    EXPECT_EQ(ctxdata_SwapImage(cut.empty() ? good.data() : cut.data(), cut.size(), out.data(), out.size()),
              kCtxBadImage);
  }
}

// Builds a 48-byte header of twelve words with the body behind it. Words not listed stay zero
// because the vector starts zeroed. Listed indexes must stay below 12, since the body is copied in
// afterwards.
std::vector<uint8_t> blob(uint32_t kind, std::initializer_list<std::pair<int, uint32_t>> words, const std::string& body) {
  std::vector<uint8_t> b(48 + body.size());
  setWord(b, 0, kind);
  for (auto [w, v] : words) setWord(b, w, v);
  std::memcpy(b.data() + 48, body.data(), body.size());
  return b;
}

TEST_F(CtxImageTest, BlobAccessorOverBothKinds) {
  BlobAccessor t{};
  // The strings start at body offsets 0, 3 and 5, and the last ends at 9. Words 9 to 11 hold 0, 2
  // and 3, and the addresses land where strings 0, 2 and 3 would begin: 48, 53 and 57, the last
  // being the blob's end. The explicit length keeps the embedded zeros from cutting the body
  // short.
  std::vector<uint8_t> names = blob(0x2002, {{2, 42}, {9, 0}, {10, 2}, {11, 3}}, std::string("ab\0c\0def\0", 9));
  ASSERT_EQ(ctxdata_InitBlobAccessor(&t, names.data(), names.size()), kCtxOk);
  EXPECT_EQ(t.word[0](&t), 42u);
  EXPECT_EQ(t.address[3](&t), names.data() + 48);
  EXPECT_EQ(t.address[4](&t), names.data() + 53);
  EXPECT_EQ(t.address[5](&t), names.data() + 57);
  EXPECT_EQ(t.address[0](&t), nullptr);

  std::vector<uint8_t> tables = blob(0x2001, {{7, 3}, {11, 5}}, std::string(24, 'x'));
  ASSERT_EQ(ctxdata_InitBlobAccessor(&t, tables.data(), tables.size()), kCtxOk);
  EXPECT_EQ(t.word[9](&t), 5u);
  EXPECT_EQ(t.address[2](&t), tables.data() + 48);
  EXPECT_EQ(t.address[0](&t), tables.data() + 56);
  EXPECT_EQ(t.address[1](&t), tables.data() + 72);
  EXPECT_EQ(t.address[3](&t), nullptr);

  EXPECT_EQ(ctxdata_InitBlobAccessor(&t, tables.data(), tables.size() - 1), kCtxBadImage);
  std::vector<uint8_t> endless = blob(0x2001, {{7, 0xFFFFFFFF}}, std::string(24, 'x'));  // padding must not wrap
  EXPECT_EQ(ctxdata_InitBlobAccessor(&t, endless.data(), endless.size()), kCtxBadImage);
  EXPECT_EQ(ctxdata_InitBlobAccessor(&t, names.data(), names.size() - 1), kCtxBadImage);
  EXPECT_EQ(ctxdata_InitBlobAccessor(&t, names.data(), 47), kCtxBadImage);
}

}  // namespace
