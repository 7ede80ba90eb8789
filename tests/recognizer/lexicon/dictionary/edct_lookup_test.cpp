// Dictionaries: sub-dictionaries, lookup with selectors in both forms,
// deletion, the change callback and the checks of adding.
#include <gtest/gtest.h>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"

namespace {

using qtest::bytesEntry;
using Strings = std::vector<std::string>;

class LookupTest : public qtest::DictionaryTest {};

// The key is copied into a string of its own, so a recorded change does not depend on the pointer
// passed to the callback.
struct Change {
  uint32_t kind;
  std::u16string key;
};

// Handed to edct_DctOpen as the callback's context. An answer of 0 lets the change pass; the
// refusal test sets 5.
struct Recorder {
  std::vector<Change> changes;
  uint32_t answer = 0;
};

// The change is stored before the answer is given, so a refused change is on record too.
uint32_t record(EdctHandle, uint32_t kind, const char16_t* key, const EdctEntry*, void* context) {
  auto* r = static_cast<Recorder*>(context);
  r->changes.push_back({kind, key});
  return r->answer;
}

TEST_F(LookupTest, LanguagesMakeSubDictionariesAndSelectorsNarrow) {
  Recorder rec;
  EdctHandle d{};
  ASSERT_EQ(edct_DctOpen(rsrc, nullptr, 0, 0, &record, &rec, &d), 0u);
  // The language picks the sub-dictionary: en1 makes the first, de1 the second, and en2 goes back
  // into the first.
  add(d, u"x", bytesEntry("en1", "en"));
  add(d, u"x", bytesEntry("de1", "de"));
  add(d, u"x", bytesEntry("en2", "en"));
  add(d, u"y", bytesEntry("y", nullptr));
  ASSERT_EQ(rec.changes.size(), 4u);
  // Kind 0 reports a key new to the whole dictionary, kind 2 a further value for a known key. So
  // de1 counts as kind 2 although it is the first entry of its language.
  EXPECT_EQ(rec.changes[0].kind, 0u);
  EXPECT_EQ(rec.changes[1].kind, 2u);
  EXPECT_EQ(rec.changes[2].kind, 2u);
  EXPECT_EQ(rec.changes[3].kind, 0u);

  EdctHeader h{};
  ASSERT_EQ(edct_DctGetHeader(d, &h), 0u);
  // x lies in two sub-dictionaries but counts as one key: x and y make 2, while en1, de1, en2 and
  // y make 4 values.
  EXPECT_EQ(h.keyCount, 2u);
  EXPECT_EQ(h.valueCount, 4u);
  EXPECT_EQ(edct_DctFreeHeader(d, &h), 0u);

  EXPECT_EQ(values(d, u"x"), (Strings{"en1", "en2", "de1"}));  // sub-dictionary order, then insertion order
  // Members left at EDCT_INVALID_VALUE or null set no condition, so the language alone decides
  // here.
  EdctSelector de{EDCT_INVALID_VALUE, EDCT_INVALID_VALUE, "de", nullptr, nullptr};
  EXPECT_EQ(values(d, u"x", &de), (Strings{"de1"}));
  // The editable form admits a sub-dictionary without language; a view does not.
  EXPECT_EQ(values(d, u"y", &de), (Strings{"y"}));
  EdctSelector speech{EDCT_CONTENT_SPEECHUNITS, EDCT_INVALID_VALUE, nullptr, nullptr, nullptr};
  EXPECT_EQ(values(d, u"x", &speech), Strings{});

  std::vector<uint8_t> block = save(d);
  // The block outlives the view: it stays in scope until after v is closed.
  EdctHandle v = open(block.data(), uint32_t(block.size()), 1);
  EXPECT_EQ(values(v, u"x"), (Strings{"en1", "en2", "de1"}));
  EXPECT_EQ(values(v, u"x", &de), (Strings{"de1"}));
  EXPECT_EQ(values(v, u"y", &de), Strings{});
  EXPECT_EQ(values(v, u"y"), (Strings{"y"}));
  // Both outputs start with junk, so the checks below prove that a miss writes null and 0 instead
  // of leaving them alone.
  EdctEntry* e = reinterpret_cast<EdctEntry*>(1);
  uint32_t count = 9;
  EXPECT_EQ(edct_DctLookup(v, u"a", nullptr, &e, &count), edct::kKeyNotFound);  // before the first key
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(count, 0u);
  // Past the last key, y; together with the lookup of a, this tries both ends of the key range.
  EXPECT_EQ(edct_DctLookup(v, u"z", nullptr, &e, &count), edct::kKeyNotFound);
  EXPECT_EQ(edct_DctClose(v), 0u);

  // Deleting removes the key from every sub-dictionary; they stay.
  EXPECT_EQ(edct_DctDeleteEntry(d, u"x"), 0u);
  // Kind 1 reports a deletion.
  EXPECT_EQ(rec.changes.back().kind, 1u);
  EXPECT_EQ(edct_DctDeleteEntry(d, u"x"), edct::kKeyNotFound);
  ASSERT_EQ(edct_DctGetHeader(d, &h), 0u);
  // The three values of x are gone from both languages, which leaves y with its one value.
  EXPECT_EQ(h.keyCount, 1u);
  EXPECT_EQ(h.valueCount, 1u);
  EdctSubDctInfo* info = nullptr;
  ASSERT_EQ(edct_DctGetSubDctInfo(d, &info, &count), 0u);
  // The sub-dictionaries for en and de are empty now but still listed, in the order in which they
  // were made.
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(info[0].language, "en");
  EXPECT_STREQ(info[1].language, "de");
  EXPECT_EQ(info[2].language, nullptr);
  EXPECT_EQ(info[0].pos, EDCT_INVALID_VALUE);
  EXPECT_EQ(edct_DctFreeSubDctInfo(d, info, count), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(LookupTest, CallbackRefusalStopsAddingAndIsKept) {
  Recorder rec;
  rec.answer = 5;
  EdctHandle d{};
  ASSERT_EQ(edct_DctOpen(rsrc, nullptr, 0, 0, &record, &rec, &d), 0u);
  // The strings have names because the entries are used after their declaration ends; a temporary
  // string would be gone by then.
  const std::string a = "a", b = "b", c = "c";
  const EdctEntry three[] = {bytesEntry(a), bytesEntry(b), bytesEntry(c)};
  // The callback is asked once a is already stored. Its refusal ends the call before b and c but
  // does not take a back.
  EXPECT_EQ(edct_DctAddEntries(d, u"k", three, 3), edct::kCallbackRefused);
  EXPECT_EQ(values(d, u"k"), (Strings{"a"}));
  uint32_t last = 0;
  EXPECT_EQ(edct_DctGetCallbackResult(d, &last), 0u);
  EXPECT_EQ(last, 5u);
  // With a count of 0 there is nothing to report, so the call succeeds although the callback would
  // still answer 5.
  EXPECT_EQ(edct_DctAddEntries(d, u"k", three, 0), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(LookupTest, StringListsMustEndWithTwoZeros) {
  EdctHandle d = open();
  const char unterminated[] = {'a', 'b'};
  const char list[] = {'h', '1', 0, 'h', '2', 0, 0};
  const EdctEntry bad = qtest::entryOf(EDCT_CONTENT_BROAD_NARROWS, EDCT_REPR_SZZ_STRING, unterminated, 2);
  // The size of 7 covers h1 and h2 with a zero after each (6 bytes) and the zero that closes the
  // list.
  const EdctEntry good = qtest::entryOf(EDCT_CONTENT_BROAD_NARROWS, EDCT_REPR_SZZ_STRING, list, 7);
  EXPECT_EQ(edct_DctAddEntries(d, u"k", &bad, 1), edct::kBadListValue);
  EXPECT_EQ(values(d, u"k"), Strings{});
  EXPECT_EQ(edct_DctAddEntries(d, u"k", &good, 1), 0u);
  // The explicit length keeps the zeros inside the list; a plain C string would stop after h1.
  EXPECT_EQ(values(d, u"k"), (Strings{std::string(list, 7)}));
  EXPECT_EQ(edct_DctClose(d), 0u);
}

TEST_F(LookupTest, ArgumentAndModeChecks) {
  // A handle filled with junk shows that a failed open clears the pointer.
  EdctHandle d{reinterpret_cast<void*>(8), 1};
  EXPECT_EQ(edct_DctOpen(rsrc, nullptr, 0, 1, nullptr, nullptr, &d), edct::kReadOnly);
  EXPECT_EQ(d.ptr, nullptr);
  EXPECT_EQ(edct_DctOpen(rsrc, nullptr, 0, 0, nullptr, nullptr, nullptr), edct::kNullPointer);
  d = open();
  EdctEntry* e;
  uint32_t n;
  EXPECT_EQ(edct_DctLookup(d, u"a", nullptr, &e, &n), edct::kKeyNotFound);
  EXPECT_EQ(edct_DctLookup(d, nullptr, nullptr, &e, &n), edct::kNullPointer);
  // 3 sets the two lowest bits and 12 the next two; both pairs are refused.
  EXPECT_EQ(edct_DctSaveBinary(d, nullptr, &n, 3), edct::kBadFlags);
  EXPECT_EQ(edct_DctSaveBinary(d, nullptr, &n, 12), edct::kBadFlags);
  // A good pointer under another class's tag must fail. The test asks for a failure without fixing
  // which word it is.
  const EdctHandle wrongTag{d.ptr, kEdctClassTag};
  EXPECT_NE(edct_DctLookup(wrongTag, u"a", nullptr, &e, &n), 0u);

  std::vector<uint8_t> block = save(d);
  EdctHandle v = open(block.data(), uint32_t(block.size()), 1);
  const std::string x = "x";
  const EdctEntry entry = bytesEntry(x);
  EXPECT_EQ(edct_DctAddEntries(v, u"a", &entry, 1), edct::kReadOnly);
  // The dictionary is empty, so kReadOnly instead of kKeyNotFound shows that the mode is checked
  // before the key is looked for.
  EXPECT_EQ(edct_DctDeleteEntry(v, u"a"), edct::kReadOnly);
  EXPECT_EQ(edct_DctSaveBinary(v, nullptr, &n, 0), edct::kReadOnly);
  EdctHandle cb{};
  // The same block opened as a view above; here the change callback makes the difference, as a
  // view takes none.
  EXPECT_EQ(edct_DctOpen(rsrc, block.data(), uint32_t(block.size()), 1, &record, nullptr, &cb), edct::kReadOnly);
  EXPECT_EQ(edct_DctClose(v), 0u);
  EXPECT_EQ(edct_DctClose(d), 0u);

  uint32_t invalid = 0;
  EXPECT_EQ(edct_GetInvalidValue(&invalid), 0u);
  EXPECT_EQ(invalid, 0xFFFFFFFFu);
  // Starting from 7 shows that the flag is written; the two names differ just in their first
  // character.
  uint32_t flag = 7;
  EXPECT_EQ(edct_IsScrambled("_QXS", &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(edct_IsScrambled("-QXS", &flag), 0u);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(edct_IsScrambled(nullptr, &flag), edct::kNullPointer);
}

TEST_F(LookupTest, InterfaceTable) {
  const EdctInterface* table = nullptr;
  EXPECT_EQ(edct_GetInterface(1, &table), edct::kBadVersion);
  ASSERT_EQ(edct_GetInterface(0, &table), 0u);
  for (uint32_t w : table->reserved) EXPECT_EQ(w, 0u);
  EdctHandle d{};
  // Opening and closing through the table shows that its pointers work on a real handle.
  ASSERT_EQ(table->DctOpen(rsrc, nullptr, 0, 0, nullptr, nullptr, &d), 0u);
  EXPECT_EQ(d.tag, uint32_t(kEdctDictionaryTag));
  EXPECT_EQ(table->IsScrambled, &edct_IsScrambled);
  EXPECT_EQ(table->DctClose(d), 0u);
}

}  // namespace
