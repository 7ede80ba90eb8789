/*
 * Exercises the operations that rewrite a context image: removing, inserting and appending entries
 * through a context handle, and merging, compacting and byte-swapping images directly. An edit
 * through a handle hands back the resulting image and its size, which the tests read by header
 * word and through the accessor helpers. Merging and compacting take two calls, the first with a
 * null output to learn the size, the second with a buffer of exactly that size. The base list has
 * entry 0 as start, 1 as end and 2 to 4 as words, with four items among them; the expected numbers
 * count from there.
 */
#include "tests/recognizer/engine/ctxdata/ctx_fixture.h"

namespace {

using ctxtest::word;
using ctxtest::words;

class CtxEditTest : public ctxtest::CtxTest {
 protected:
  // A context over a word list of removable words.
  CtxContextHandle* removableList() {
    image_ = fixtures::writeContextImage(ctxtest::threeWords(128 | kCtxEntryRemovable));
    return create(image_);
  }
  // The handle works on these bytes, not on a copy, so they must outlive it; a vector local to
  // removableList() would be gone before the test's first edit.
  std::vector<uint8_t> image_;
};

TEST_F(CtxEditTest, RemovingAnEntryClosesUpEveryArray) {
  CtxContextHandle* h = removableList();
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ctxdata_ContextRemoveEntry(h, 3, &out, &size), kCtxOk);  // "b" with its two items
  // Removal shrinks the image where it lies, so the caller's own buffer is handed back with a
  // smaller size.
  EXPECT_EQ(out, image_.data());
  EXPECT_EQ(word(out, 1), size);
  EXPECT_EQ(word(out, 38), 3u);
  // Entry 3 held items 1 and 2, so 5 entries and 4 items become 4 and 2. The successor references
  // fall from 6 to 4: the start to each of two words, and each word to the end.
  EXPECT_EQ(word(out, 39), 4u);
  EXPECT_EQ(word(out, 40), 2u);
  EXPECT_EQ(word(out, 41), 4u);
  // Old entry 4 is now entry 3, so references to it are renumbered, and its item moves from index
  // 3 to 1.
  EXPECT_EQ(successors(out, 0), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(item(out, 1), (std::vector<uint16_t>{1, 10}));
  CtxContextHandle* again = nullptr;
  EXPECT_EQ(ctxdata_ContextCreate(heap_, out, size, nullptr, &again), kCtxOk);
  ctxdata_ContextDestroy(again);
  ctxdata_ContextDestroy(h);
}

TEST_F(CtxEditTest, EditsAreRefusedWithTheirStatus) {
  CtxContextHandle* h = removableList();
  void* out = nullptr;
  uint32_t size = 0;
  const uint16_t units[] = {1, 4};
  // The record's length is in bytes: 4 for two 16-bit units.
  const CtxItemRecord rec{4, units};
  EXPECT_EQ(ctxdata_ContextRemoveEntry(h, 5, &out, &size), kCtxBadEntry);
  EXPECT_EQ(ctxdata_ContextRemoveEntry(h, 0, &out, &size), kCtxBadEntry);  // the start entry is not removable
  EXPECT_EQ(ctxdata_ContextInsertItems(h, &rec, 1, 5, &out, &size), kCtxBadEntry);
  const uint32_t beyond = 9;
  EXPECT_EQ(ctxdata_ContextAppendEntry(h, &rec, 1, &beyond, 1, nullptr, 0, &out, &size), kCtxBadEntry);
  // The flag is set by hand to stand for a context in use; the arguments below are otherwise
  // acceptable, so only the flag can cause the refusal.
  h->inUse = 1;
  EXPECT_EQ(ctxdata_ContextRemoveEntry(h, 2, &out, &size), kCtxEditInUse);
  EXPECT_EQ(ctxdata_ContextInsertItems(h, &rec, 1, 2, &out, &size), kCtxEditInUse);
  EXPECT_EQ(ctxdata_ContextAppendEntry(h, &rec, 1, nullptr, 0, nullptr, 0, &out, &size), kCtxEditInUse);
  h->inUse = 0;
  // Three bytes are not a whole number of 16-bit units. The in-use flag is cleared first so that
  // the length alone is at fault.
  const CtxItemRecord odd{3, units};
  EXPECT_EQ(ctxdata_ContextInsertItems(h, &odd, 1, 2, &out, &size), kCtxNullArgument);
  ctxdata_ContextDestroy(h);

  std::vector<uint8_t> fixed = fixtures::writeContextImage(ctxtest::threeWords());
  h = create(fixed);
  EXPECT_EQ(ctxdata_ContextRemoveEntry(h, 2, &out, &size), kCtxBadEntry);  // not removable
  ctxdata_ContextDestroy(h);
}

TEST_F(CtxEditTest, InsertedEntryFollowsAndIsLinkedLikeItsNeighbour) {
  CtxContextHandle* h = removableList();
  const uint16_t u1[] = {1, 11, 12}, u2[] = {2, 13};
  const CtxItemRecord recs[] = {{6, u1}, {4, u2}};
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ctxdata_ContextInsertItems(h, recs, 2, 2, &out, &size), kCtxOk);
  // Insertion needs a larger image, so the handle moves to a new one and the caller's buffer is no
  // longer the current image.
  EXPECT_NE(out, image_.data());
  EXPECT_EQ(h->image, out);
  EXPECT_EQ(word(out, 1), size);
  EXPECT_EQ(word(out, 39), 6u);
  EXPECT_EQ(word(out, 40), 6u);
  // The new entry takes number 3, right after its neighbour 2, and old entries 3 and 4 become 4
  // and 5. Like entry 2 it is reached from the start and leads to the end.
  EXPECT_EQ(successors(out, 0), (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(successors(out, 3), (std::vector<uint32_t>{1}));
  EXPECT_EQ(item(out, 1), (std::vector<uint16_t>{1, 11, 12}));
  EXPECT_EQ(item(out, 2), (std::vector<uint16_t>{2, 13}));
  // The two new items sit at 1 and 2, which pushes the former item 1 to 3.
  EXPECT_EQ(item(out, 3), (std::vector<uint16_t>{1, 7}));
  ContextImageAccessor a = accessor(out);
  EXPECT_EQ(static_cast<const uint16_t*>(a.getEntryFlags(&a))[3], 132u);
  // A second edit replaces the context's own image.
  ASSERT_EQ(ctxdata_ContextRemoveEntry(h, 3, &out, &size), kCtxOk);
  EXPECT_EQ(word(out, 40), 4u);
  EXPECT_EQ(ctxdata_ContextDestroy(h), kCtxOk);
}

TEST_F(CtxEditTest, AppendedEntryIsActivatableAndLinked) {
  CtxContextHandle* h = removableList();
  const uint16_t u[] = {1, 20};
  const CtxItemRecord rec{4, u};
  void* out = nullptr;
  uint32_t size = 0;
  // The predecessors are given out of order; each gets the new entry, number 5, added after its
  // existing successor.
  const uint32_t preds[] = {4, 2};
  ASSERT_EQ(ctxdata_ContextAppendEntry(h, &rec, 1, preds, 2, nullptr, 0, &out, &size), kCtxOk);
  EXPECT_EQ(word(out, 39), 6u);
  EXPECT_EQ(successors(out, 2), (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(successors(out, 4), (std::vector<uint32_t>{1, 5}));
  // With no successors given, the new entry leads to the end entry.
  EXPECT_EQ(successors(out, 5), (std::vector<uint32_t>{1}));
  EXPECT_EQ(item(out, 4), (std::vector<uint16_t>{1, 20}));
  ContextImageAccessor a = accessor(out);
  EXPECT_EQ(static_cast<const uint16_t*>(a.getEntryFlags(&a))[5], 132u);
  // With no predecessors given either, the start entry becomes the predecessor, which makes entry
  // 6 its last successor.
  ASSERT_EQ(ctxdata_ContextAppendEntry(h, &rec, 1, nullptr, 0, nullptr, 0, &out, &size), kCtxOk);
  EXPECT_EQ(successors(out, 0).back(), 6u);
  ctxdata_ContextDestroy(h);
}

TEST_F(CtxEditTest, MergeAppendsTheSecondImage) {
  std::vector<uint8_t> first = fixtures::writeContextImage(ctxtest::threeWords());
  std::vector<uint8_t> second = fixtures::writeContextImage(fixtures::wordList(ctxtest::lang(), {{{30, 31}}}));
  ContextImageAccessor a = accessor(first.data());
  uint32_t size = 0;
  ASSERT_EQ(a.merge(&a, second.data(), nullptr, &size), kCtxOk);
  std::vector<uint8_t> merged(size);
  // A size that differs from the computed one is refused, even when it is larger.
  uint32_t wrong = size + 4;
  EXPECT_EQ(a.merge(&a, second.data(), merged.data(), &wrong), 1u);
  ASSERT_EQ(a.merge(&a, second.data(), merged.data(), &size), kCtxOk);
  EXPECT_EQ(word(merged.data(), 1), size);
  EXPECT_EQ(word(merged.data(), 38), 8u);
  EXPECT_EQ(word(merged.data(), 39), 8u);
  EXPECT_EQ(word(merged.data(), 40), 5u);
  // The second image's entries are shifted by the first's 5: its start, end and word become 5, 6
  // and 7, still linked among themselves. Its single item follows the first image's four, at index
  // 4.
  EXPECT_EQ(successors(merged.data(), 5), (std::vector<uint32_t>{7}));
  EXPECT_EQ(successors(merged.data(), 7), (std::vector<uint32_t>{6}));
  EXPECT_EQ(item(merged.data(), 4), (std::vector<uint16_t>{1, 30, 31}));
  CtxContextHandle* h = create(merged);
  ctxdata_ContextDestroy(h);

  fixtures::ContextImageDesc other = fixtures::wordList(ctxtest::lang(), {{{30}}});
  // An image whose end entry differs from the first's cannot be merged, and the sizing call
  // already reports it.
  other.endEntry = 0;
  std::vector<uint8_t> mismatched = fixtures::writeContextImage(other);
  EXPECT_EQ(a.merge(&a, mismatched.data(), nullptr, &size), 1u);
}

TEST_F(CtxEditTest, CompactCopyOfAPhoneticListTakesTheByteFormAndInstallsAgain) {
  std::vector<uint8_t> image = fixtures::writeContextImage(ctxtest::threeWords());
  for (uint32_t keep : {0u, 1u}) {
    SCOPED_TRACE(keep);
    uint32_t size = 0;
    ASSERT_EQ(ctxdata_CompactImage(image.data(), nullptr, &size, keep), kCtxOk);
    // ((pool + 4) / 4 + entries + items + 48) x 4, and the flags rounded to words.
    EXPECT_EQ(size, ((6 + 4) / 4 + 5 + 4 + 48) * 4 + (keep ? 8 : 0));
    std::vector<uint8_t> copy(size);
    uint32_t wrong = size - 4;
    EXPECT_EQ(ctxdata_CompactImage(image.data(), copy.data(), &wrong, keep), 1u);
    ASSERT_EQ(ctxdata_CompactImage(image.data(), copy.data(), &size, keep), kCtxOk);
    EXPECT_EQ(copy[184], 3);
    EXPECT_EQ(word(copy.data(), 1), size);
    // The compact form drops the successor table, so its count is 0 and the size above has no term
    // for it.
    EXPECT_EQ(word(copy.data(), 41), 0u);
    ContextImageAccessor a = accessor(copy.data());
    // The pool follows the 184-byte header: one leading byte and six units, 7 bytes rounded up to
    // 8.
    EXPECT_EQ(a.getEntryItemTable(&a), copy.data() + 184 + 8);
    // The starts follow the 5 + 1 words of the entry table, hence 24 bytes on. They begin at 1,
    // after the leading byte, and the items take 2, 1, 2 and 1 bytes because the byte form leaves
    // out each item's kind.
    EXPECT_EQ(words(static_cast<const uint8_t*>(a.getEntryItemTable(&a)) + 24, 5),
              (std::vector<uint32_t>{1, 3, 4, 6, 7}));
    if (keep) {
      EXPECT_EQ(static_cast<const uint8_t*>(a.getEntryFlags(&a))[1], 2);
    }
    CtxContextHandle* h = create(copy);
    ctxdata_ContextDestroy(h);
    // A compact copy compacts to itself.
    uint32_t again = 0;
    ASSERT_EQ(ctxdata_CompactImage(copy.data(), nullptr, &again, keep), kCtxOk);
    std::vector<uint8_t> second(again);
    ASSERT_EQ(ctxdata_CompactImage(copy.data(), second.data(), &again, keep), kCtxOk);
    EXPECT_EQ(second, copy);
  }
}

TEST_F(CtxEditTest, CompactCopyKeepsSixteenBitUnitsWhenTheyDoNotFitBytes) {
  for (uint16_t kind : {uint16_t(2), uint16_t(1)}) {
    fixtures::ContextImageDesc d = ctxtest::threeWords();
    // Either change rules out bytes: kind 2 would be lost, as the byte form stores no kind, and
    // unit 300 exceeds 255.
    d.entries[2].items[0] = {kind, uint16_t(kind == 1 ? 300 : 5), 6};
    std::vector<uint8_t> image = fixtures::writeContextImage(d);
    uint32_t size = 0;
    ASSERT_EQ(ctxdata_CompactImage(image.data(), nullptr, &size, 1), kCtxOk);
    // Header, then 10 units of 2 bytes, 6 + 5 table words, and 5 flags of 2 bytes rounded up from
    // 10 to 12.
    EXPECT_EQ(size, 184 + 20 + 44 + 12u);
    std::vector<uint8_t> copy(size);
    ASSERT_EQ(ctxdata_CompactImage(image.data(), copy.data(), &size, 1), kCtxOk);
    EXPECT_EQ(item(copy.data(), 0), d.entries[2].items[0]);
    CtxContextHandle* h = create(copy);
    ctxdata_ContextDestroy(h);
  }
}

TEST_F(CtxEditTest, ByteOrderConversionRoundTrips) {
  fixtures::ContextImageDesc d = ctxtest::threeWords();
  const std::vector<uint8_t> host = fixtures::writeContextImage(d);
  d.foreign = true;
  std::vector<uint8_t> foreign = fixtures::writeContextImage(d);

  std::vector<uint8_t> swapped(host.size());
  ASSERT_EQ(ctxdata_SwapImage(host.data(), host.size(), swapped.data(), swapped.size()), kCtxOk);
  EXPECT_EQ(swapped, foreign);
  // A destination one byte short or a source cut by a word is refused.
  EXPECT_EQ(ctxdata_SwapImage(host.data(), host.size(), swapped.data(), swapped.size() - 1), kCtxBadImage);
  EXPECT_EQ(ctxdata_SwapImage(host.data(), host.size() - 4, swapped.data(), swapped.size()), kCtxBadImage);

  // The compact copy of a foreign image is written in its order.
  uint32_t size = 0;
  ASSERT_EQ(ctxdata_CompactImage(foreign.data(), nullptr, &size, 1), kCtxOk);
  std::vector<uint8_t> compactForeign(size), compactHost(size);
  ASSERT_EQ(ctxdata_CompactImage(foreign.data(), compactForeign.data(), &size, 1), kCtxOk);
  std::vector<uint8_t> hostCopy = host;
  ASSERT_EQ(ctxdata_CompactImage(hostCopy.data(), compactHost.data(), &size, 1), kCtxOk);
  // Brought to host order, the foreign compact copy must equal the one made from the host image,
  // so compacting and swapping can be done in either order.
  ASSERT_EQ(ctxdata_ImageToHostOrder(compactForeign.data(), compactForeign.size()), kCtxOk);
  EXPECT_EQ(compactForeign, compactHost);

  EXPECT_EQ(ctxdata_ImageToHostOrder(foreign.data(), foreign.size()), kCtxOk);
  EXPECT_EQ(foreign, host);
  EXPECT_EQ(ctxdata_ImageToHostOrder(foreign.data(), foreign.size()), kCtxOk);  // already host order
  // With its first byte changed the image is rejected by conversion and compaction alike, with the
  // same status 3.
  foreign[0] = 7;
  EXPECT_EQ(ctxdata_ImageToHostOrder(foreign.data(), foreign.size()), 3u);
  EXPECT_EQ(ctxdata_CompactImage(foreign.data(), nullptr, &size, 0), 3u);
}

}  // namespace
