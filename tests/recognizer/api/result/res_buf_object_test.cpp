// The result buffer over a stand-in engine result and an empty buffer
// context: the N-best cut, records with frames offset, words named through
// the context's tables, results without words, and the word values.
#include <string>

#include "recognizer/api/api_ids.h"
#include "tests/recognizer/api/result/result_source.h"

namespace qtest {
namespace {

// Stands both for a frame that is not known and for an entry without a value.
constexpr uint32_t kNone = 0xFFFFFFFF;

class ResBufTest : public ResultTest {};

// A hypothesis of one word, state 0.
HypothesisSpec oneWord() { return HypothesisSpec{{WordSpec{{0}}}}; }

TEST_F(ResBufTest, TheNBestCountIsCutAndIndicesChecked) {
  // The engine gives five hypotheses and the buffer is limited to three, so the cut and the
  // engine's own count can be told apart.
  ResultSource& source = engineResult(std::vector<HypothesisSpec>(5, oneWord()));
  ResBufObject* r = resultBuffer(source, bufferContext(), 3);
  uint32_t count = 0;
  ASSERT_EQ(ResBufObject_GetNbrOfUtterances(r, &count), 0u);
  EXPECT_EQ(count, 3u);
  ResultInfo info{};
  EXPECT_EQ(ResBufObject_GetInfo(r, 2, &info), 0u);
  uint32_t size = 0;
  // Index 3 exists in the engine result but lies past the cut, while 5 lies past both; the answer
  // must be the same.
  for (uint32_t beyond : {3u, 5u}) {
    EXPECT_EQ(ResBufObject_GetInfo(r, beyond, &info), qx::result(0x8000200F)) << beyond;
    EXPECT_EQ(ResBufObject_GetWords(r, beyond, nullptr, nullptr, &size), qx::result(0x8000200F)) << beyond;
    EXPECT_EQ(ResBufObject_GetWordValues(r, beyond, nullptr, nullptr, &size), qx::result(0x8000200F)) << beyond;
  }
  EXPECT_EQ(ooc::interfaceOf(r, kResBufInterfaceId), &r->resBufIface);
  EXPECT_TRUE(r->result.asr.baseIface->IsKindOf(r, 0x0F010000));
  // The buffer holds on to the engine result for as long as it lives, and returns it once, when it
  // is dropped.
  EXPECT_EQ(source.freed, 0);
  EXPECT_EQ(drop(r), 0u);
  EXPECT_EQ(source.freed, 1);  // the engine result goes back
}

#if QX_EDITION_CE5
// The CE 5 class answers Result at getter position 9 in that edition's
// order and ResBuf at 10; it has no ResGrm (11).
TEST_F(ResBufTest, TheCe5ClassAnswersItsGetterPositions) {
  ResultSource& source = engineResult({oneWord(), oneWord()});
  ResBufObject* r = resultBuffer(source, bufferContext(), 3);
  // Interfaces are looked up here by position instead of by id, and each method is then called
  // through the table found.
  EXPECT_EQ(ooc5::interfaceAt(r, ooc5::kResBufPosition), &r->resBufIface);
  EXPECT_EQ(ooc5::interfaceAt(r, ooc5::kResGrmPosition), nullptr);
  EXPECT_STREQ(ooc::classOf(r)->name, "ResBufObject");
  const void* result = ooc5::interfaceAt(r, ooc5::kResultPosition);
  ASSERT_EQ(result, &r->result.resultIface);
  const ResultIface& t = *ooc::interfaceTable<ResultIface>(result);
  uint32_t count = 0, type = 9, size = 0, score = 0;
  ASSERT_EQ(t.GetNbrOfUtterances(r, &count), 0u);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(t.GetType(r, &type), 0u);
  EXPECT_EQ(type, 0u);
  ResultInfo info{};
  ASSERT_EQ(t.GetInfo(r, 1, &info), 0u);
  EXPECT_EQ(info.itemCount, 1u);
  ASSERT_EQ(t.GetWords(r, 0, &score, nullptr, &size), 0u);
  // Six characters and the terminator make 7, at two bytes each.
  EXPECT_EQ(size, 14u);  // ".START" and its NUL
  const ResBufIface& b = *ooc::interfaceTable<ResBufIface>(ooc5::interfaceAt(r, ooc5::kResBufPosition));
  uint32_t value = 9;
  // Four bytes hold exactly the one value of a one-word hypothesis, and state 0 gives value 0.
  size = 4;
  ASSERT_EQ(b.GetWordValues(r, 0, &score, &value, &size), 0u);
  EXPECT_EQ(value, 0u);
}
#endif

TEST_F(ResBufTest, RecordsCarryTheWordsWithTheirFramesOffset) {
  // Two words: states 1 and 0 for frames 10 to 20, state 0 from none to 30.
  const HypothesisSpec h{{WordSpec{{1, 0}, 10, 20}, WordSpec{{0}, kNone, 30}}, 800, 70, kNone, 40};
  ResultSource& source = engineResult({h});
  // The last argument is the offset added to the frames: 10 becomes 110, and 40 becomes 140.
  ResBufObject* r = resultBuffer(source, bufferContext(), 1, 100);
  ResultInfo info{};
  ASSERT_EQ(ResBufObject_GetInfo(r, 0, &info), 0u);
  EXPECT_EQ(info.confidence, 800u);
  EXPECT_EQ(info.second, 70u);
  // Adding the offset blindly would wrap 0xFFFFFFFF round to 99, which would look like a real
  // frame.
  EXPECT_EQ(info.start, kNone);  // none stays none
  EXPECT_EQ(info.end, 140u);
  ASSERT_EQ(info.itemCount, 2u);
  EXPECT_EQ(info.items[0].start, 110u);
  EXPECT_EQ(info.items[0].end, 120u);
  EXPECT_EQ(info.items[1].start, kNone);
  ASSERT_EQ(info.items[0].entryCount, 2u);
  // The states are named in the order the word lists them, 1 as .STOP and then 0 as .START.
  EXPECT_EQ(std::u16string(info.items[0].entries[0].text), u".STOP");
  EXPECT_EQ(info.items[0].entries[0].value, kNone);
  EXPECT_EQ(std::u16string(info.items[0].entries[1].text), u".START");
  // The record is built once and kept.
  ResultInfo again{};
  ASSERT_EQ(ResBufObject_GetInfo(r, 0, &again), 0u);
  // The same pointer comes back, so items from an earlier call stay valid after a later one on the
  // same utterance.
  EXPECT_EQ(again.items, info.items);

  uint32_t score = 0, size = 0;
  ASSERT_EQ(ResBufObject_GetWords(r, 0, &score, nullptr, &size), 0u);
  // Five characters, a space, six characters and the terminator make 13 in all, or 26 bytes.
  EXPECT_EQ(size, 2u * 13);  // ".STOP .START" and its terminator
  std::u16string text(size / 2, u'x');
  ASSERT_EQ(ResBufObject_GetWords(r, 0, &score, text.data(), &size), 0u);
  EXPECT_EQ(std::u16string(text.c_str()), u".STOP .START");
  EXPECT_EQ(text.size(), 13u);
  EXPECT_EQ(score, 800u);

  uint32_t values[2] = {7, 7};
  // Two values need 8 bytes. With room for 4 the call still returns 0, so the size written back is
  // what tells the caller that nothing was copied.
  size = 4;
  ASSERT_EQ(ResBufObject_GetWordValues(r, 0, &score, values, &size), 0u);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(values[0], 7u);  // too small: nothing written
  // The size now holds 8 from the call before, so the same buffer is filled this time, with the
  // states themselves as the values.
  ASSERT_EQ(ResBufObject_GetWordValues(r, 0, &score, values, &size), 0u);
  EXPECT_EQ(values[0], 1u);
  EXPECT_EQ(values[1], 0u);
}

TEST_F(ResBufTest, AResultWithoutWordsGivesTheEmptyString) {
  ResultSource& source = engineResult({HypothesisSpec{}});
  ResBufObject* r = resultBuffer(source, bufferContext());
  ResultInfo info{};
  ASSERT_EQ(ResBufObject_GetInfo(r, 0, &info), 0u);
  EXPECT_EQ(info.itemCount, 0u);
  char16_t buffer[2] = {u'x', u'x'};
  // The buffer has room for two characters, so the size of 0 comes from the missing words and not
  // from a lack of room. Not even a terminator is written, so a caller must go by the size.
  uint32_t size = 4;
  ASSERT_EQ(ResBufObject_GetWords(r, 0, nullptr, buffer, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer[0], u'x');  // nothing written
  ASSERT_EQ(ResBufObject_GetWordValues(r, 0, nullptr, nullptr, &size), 0u);
  EXPECT_EQ(size, 0u);
}

TEST_F(ResBufTest, ContextsWithoutTablesNameNothing) {
  ResultSource& source = engineResult({oneWord()});
  ResBufObject* r = resultBuffer(source, bufferContext(false, false));
  uint32_t size = 0;
  // The text cannot be put together without names, so this call fails, while GetInfo below
  // succeeds and leaves the text null and the value at none.
  EXPECT_EQ(ResBufObject_GetWords(r, 0, nullptr, nullptr, &size), 0x80003571u);
  ResultInfo info{};
  ASSERT_EQ(ResBufObject_GetInfo(r, 0, &info), 0u);
  EXPECT_EQ(info.items[0].entries[0].text, nullptr);
  EXPECT_EQ(info.items[0].entries[0].value, kNone);
}

}  // namespace
}  // namespace qtest
