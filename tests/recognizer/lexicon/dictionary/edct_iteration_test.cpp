// Iterators and classes: iteration order and its flags, fetching once per
// entry, resets, and the search order of classes with their refusals.
#include <gtest/gtest.h>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"

namespace {

using qtest::bytesEntry;
using Strings = std::vector<std::string>;

// Exercises iterators and dictionary classes through the public entry points. An iterator visits
// the sub-dictionaries in turn, with the keys of each in order, and hands out each part of an
// entry once until it moves or is reset. A class searches its dictionaries in list order and stops
// at the first that has the key. Both hold on to their dictionaries: closing one is refused while
// an iterator is open on it or a class lists it.
class IterationTest : public qtest::DictionaryTest {};

TEST_F(IterationTest, OrderAndNewSubDictionaryFlagInBothForms) {
  EdctHandle d = open();
  add(d, u"gone", bytesEntry("0", "xx"));  // its sub-dictionary empties below
  add(d, u"b", bytesEntry("b1", "en"));
  add(d, u"a", bytesEntry("a1", "en"));
  add(d, u"b", bytesEntry("b2", "en"));
  add(d, u"c", bytesEntry("c1", "de"));
  ASSERT_EQ(edct_DctDeleteEntry(d, u"gone"), 0u);
  const Strings expected{"a=a1", "b=b1|b2", "c=c1"};
  EXPECT_EQ(walk(d), expected);
  std::vector<uint8_t> block = save(d);
  EdctHandle v = open(block.data(), uint32_t(block.size()), 1);
  EXPECT_EQ(walk(v), expected);

  for (EdctHandle dict : {d, v}) {
    EdctHandle it{};
    ASSERT_EQ(edct_IterOpen(rsrc, dict, &it), 0u);
    std::vector<uint32_t> flags;
    uint32_t end = 0;
    while (edct_IterIsEnd(it, &end) == 0 && !end) {
      // Both start at 9, a value the flag never takes, so a call that wrote nothing would show.
      uint32_t flag = 9, again = 9;
      ASSERT_EQ(edct_IterGetEntry(it, nullptr, nullptr, nullptr, &flag), 0u);
      // The flag is handed out once per entry, so the second call reads 0 even where the first
      // read 1.
      ASSERT_EQ(edct_IterGetEntry(it, nullptr, nullptr, nullptr, &again), 0u);
      EXPECT_EQ(again, 0u);
      flags.push_back(flag);
      ASSERT_EQ(edct_IterNext(it), 0u);
    }
    EXPECT_EQ(flags, (std::vector<uint32_t>{1, 0, 1}));  // the empty first sub-dictionary is skipped
    EXPECT_EQ(edct_IterNext(it), edct::kIterAtEnd);
    // Starts non-null to show that a fetch at the end clears the pointer as well as failing.
    const char16_t* key = u"?";
    EXPECT_EQ(edct_IterGetEntry(it, &key, nullptr, nullptr, nullptr), edct::kIterAtEnd);
    EXPECT_EQ(key, nullptr);
    // A reset leads back from the end to the first entry and lets its parts be fetched anew.
    ASSERT_EQ(edct_IterReset(it), 0u);
    ASSERT_EQ(edct_IterGetEntry(it, &key, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(key), u"a");
    EXPECT_EQ(edct_IterClose(it), 0u);
  }
  EXPECT_EQ(edct_DctClose(v), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(IterationTest, FirstFetchProducesOnlyWhatItAsks) {
  EdctHandle d = open();
  add(d, u"k", bytesEntry("1"));
  add(d, u"k", bytesEntry("2"));
  EdctHandle it{};
  ASSERT_EQ(edct_IterOpen(rsrc, d, &it), 0u);
  uint32_t count = 0;
  const char16_t* key = nullptr;
  EdctEntry* entries = nullptr;
  // This first fetch asks for the count alone and uses up the entry's one fetch. A caller that
  // needs the key and values too has to ask for them in the same call.
  ASSERT_EQ(edct_IterGetEntry(it, nullptr, nullptr, &count, nullptr), 0u);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(edct_IterGetEntry(it, &key, &entries, &count, nullptr), 0u);
  EXPECT_EQ(key, nullptr);  // not fetched again
  EXPECT_EQ(entries, nullptr);
  EXPECT_EQ(count, 2u);

  // An open iterator keeps the dictionary from changing and closing.
  const std::string x = "x";
  const EdctEntry e = bytesEntry(x);
  EXPECT_EQ(edct_DctAddEntries(d, u"a", &e, 1), edct::kIteratorOpen);
  EXPECT_EQ(edct_DctDeleteEntry(d, u"k"), edct::kIteratorOpen);
  EXPECT_EQ(edct_DctClose(d), edct::kIteratorOpen);
  EXPECT_EQ(edct_IterClose(it), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(IterationTest, EmptyDictionaryIsAtEndAfterReset) {
  EdctHandle d = open();
  EdctHandle it{};
  ASSERT_EQ(edct_IterOpen(rsrc, d, &it), 0u);
  uint32_t end = 0;
  // With no entry to return to, the reset still succeeds and leaves the iterator at its end.
  ASSERT_EQ(edct_IterReset(it), 0u);
  EXPECT_EQ(edct_IterIsEnd(it, &end), 0u);
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(edct_IterClose(it), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(IterationTest, ClassesSearchInOrder) {
  EdctHandle a = open(), b = open();
  add(a, u"both", bytesEntry("A"));
  add(b, u"both", bytesEntry("B"));
  add(b, u"onlyB", bytesEntry("B"));
  EdctHandle c{};
  ASSERT_EQ(edct_ClassOpen(rsrc, &c), 0u);
  EXPECT_EQ(c.tag, uint32_t(kEdctClassTag));
  ASSERT_EQ(edct_ClassAddDct(c, a, 0), 0u);
  ASSERT_EQ(edct_ClassAddDct(c, b, 0), 0u);
  // A dictionary can be listed only once, even when the last argument differs.
  EXPECT_EQ(edct_ClassAddDct(c, a, 1), edct::kAlreadyListed);

  auto lookup = [&](const char16_t* key, EdctHandle* from) {
    EdctEntry* e = nullptr;
    uint32_t n = 0;
    const QxResult r = edct_ClassLookup(c, key, nullptr, &e, &n, from);
    std::string got = r == 0 ? std::string(static_cast<const char*>(e[0].data), e[0].size) : "";
    if (r == 0) {
      // The entries are freed through the dictionary that answered, which the lookup reports in
      // `from`, not through the class.
      EXPECT_EQ(edct_DctFreeEntries(*from, e, n), 0u);
    }
    return r == 0 ? got : "none";
  };
  EdctHandle from{};
  EXPECT_EQ(lookup(u"onlyB", &from), "B");
  EXPECT_EQ(from.ptr, b.ptr);
  EXPECT_EQ(lookup(u"both", &from), "A");
  EXPECT_EQ(edct_ClassMoveDctToFront(c, b), 0u);
  EXPECT_EQ(lookup(u"both", &from), "B");
  EXPECT_EQ(lookup(u"neither", &from), "none");
  // A miss also clears `from`, which still named b from the lookup before.
  EXPECT_EQ(from.ptr, nullptr);

  EdctHandle one[1];
  uint32_t count = 1;
  // The count goes in as the array's capacity. Two dictionaries do not fit in one slot, so the
  // call fails and leaves the count at 1; a null array asks for the number needed, 2.
  EXPECT_EQ(edct_ClassGetDcts(c, one, &count), edct::kArrayTooSmall);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(edct_ClassGetDcts(c, nullptr, &count), 0u);
  EXPECT_EQ(count, 2u);
  EdctHandle two[2];
  ASSERT_EQ(edct_ClassGetDcts(c, two, &count), 0u);
  EXPECT_EQ(two[0].ptr, b.ptr);
  EXPECT_EQ(two[1].ptr, a.ptr);

  EXPECT_EQ(edct_DctClose(a), edct::kListed);
  EXPECT_EQ(edct_ClassRemoveDct(c, a), 0u);
  EXPECT_EQ(edct_ClassRemoveDct(c, a), edct::kNotListed);
  EXPECT_EQ(edct_ClassMoveDctToFront(c, a), edct::kNotListed);
  EXPECT_EQ(edct_DctClose(a), 0u);
  // Closing the class releases b, which is still listed, so the close of b below succeeds.
  EXPECT_EQ(edct_ClassClose(c), 0u);  // unlists b
  EXPECT_EQ(edct_DctClose(b), 0u);
}

}  // namespace
