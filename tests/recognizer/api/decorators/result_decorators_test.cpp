// The result decorators around a result buffer over a stand-in engine
// result: the checking decorators' index and pointer checks, ownership and
// wiring, and the log decorators' record streams through a recording sink.
#include <algorithm>
#include <string>

#include "platform/plat_faults.h"
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/result/result_decorators.h"
#include "tests/recognizer/api/decorators/log_and_blocks.h"
#include "tests/recognizer/api/result/result_source.h"
#include "tests/recognizer/frontend/decorators/log_capture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {


// Makes one single-state word per entry, in the order given. The expected texts below show state 0
// as ".START" and state 1 as ".STOP", so {1, 0} reads ".STOP .START".
HypothesisSpec spoken(std::vector<uint32_t> states, int32_t confidence) {
  HypothesisSpec h;
  for (uint32_t s : states) h.words.push_back(WordSpec{{s}});
  h.confidence = confidence;
  return h;
}

// The fixture keeps plain pointers to the engine result and the buffer so that tests can look
// behind the decorator. Once a decorator has been wrapped around the buffer it owns it, so inner_
// is valid only while the decorator lives.
class ResultDecoratorTest : public ResultTest {
 protected:
  // A result buffer of two utterances ("START", ".STOP .START") wrapped by
  // `con`; the decorator replaces it among the objects deleted at the end.
  template <class D>
  D* wrapped(QxResult (*con)(void*, void*)) {
    source_ = &engineResult({spoken({0}, 700), spoken({1, 0}, 600)});
    inner_ = resultBuffer(*source_, bufferContext());
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    // This must be EXPECT and not ASSERT, because a fatal assertion returns without a value and
    // this function returns a pointer.
    EXPECT_EQ(con(d, inner_), 0u);
    // The buffer leaves the list in the same step, since deleting the decorator deletes it too and
    // a second entry would delete it twice.
    std::replace(kept.begin(), kept.end(), static_cast<void*>(inner_), static_cast<void*>(d));
    return d;
  }
  // Asks the object for the interface and turns the answer into its method table. T must be the
  // table type that belongs to the id, as nothing here checks the pair. The methods are then
  // called with the object itself as first argument, not with the interface pointer.
  template <class T>
  static const T& iface(void* o, uint32_t id) {
    return *ooc::interfaceTable<T>(ooc::apiSlots(o).GetInterface(o, id));
  }

  // Its freed counter is how the tests see whether a result buffer has been deleted.
  ResultSource* source_ = nullptr;
  ResBufObject* inner_ = nullptr;
};

TEST_F(ResultDecoratorTest, TheCheckingDecoratorRefusesIndicesAndPointers) {
  auto* d = wrapped<ResBufErrorDecorator>(ResBufErrorDecorator_Con);
  // Construction makes the decorator the outer object of the buffer. The log tests rely on the
  // same link when the dump carries the decorator's handle.
  EXPECT_EQ(ooc::apiSlots(inner_).GetOuter(inner_), d);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kResultInterfaceId), &d->resultIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kResBufInterfaceId), &d->base.resBufIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), &inner_->result.asr.baseIface);  // not wrapped
  const ResultIface& result = iface<ResultIface>(d, kResultInterfaceId);
  const ResBufIface& buf = iface<ResBufIface>(d, kResBufInterfaceId);
  // The valid indices are therefore 0 and 1, and 2 is the first one the checks below must refuse.
  ASSERT_EQ(d->owned->utterances, 2u);
  ResultInfo info{};
  uint32_t confidence = 0, size = 0;
  struct Case {
    const char* what;
    QxResult result;
    QxResult expected;
  };
  // The calls run while this array is being filled, from top to bottom, and not in the loop. The
  // size-asking call has to stay last, because size and confidence are examined after the loop.
  const Case cases[] = {
      {"GetInfo at the count", result.GetInfo(d, 2, &info), qx::result(0x8000200F)},
      {"GetInfo without a record", result.GetInfo(d, 0, nullptr), qx::result(0x80604006)},
      {"GetWords at the count", result.GetWords(d, 2, &confidence, nullptr, &size), qx::result(0x80002007)},
      {"GetWords asking without a size", result.GetWords(d, 0, &confidence, nullptr, nullptr),
       qx::result(0x80002006)},
      {"GetWords without a confidence", result.GetWords(d, 0, nullptr, nullptr, &size), qx::result(0x80604006)},
      {"GetWordValues at the count", buf.GetWordValues(d, 2, &confidence, nullptr, &size), qx::result(0x8000200F)},
      {"GetType", result.GetType(d, nullptr), qx::result(0x80604006)},
      {"GetWords asking the size", result.GetWords(d, 1, &confidence, nullptr, &size), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // The size is in bytes and includes the terminator: ".STOP .START" has 12 characters, so (12 +
  // 1) * 2 = 26.
  EXPECT_EQ(size, 26u);
  // Filled with 'x' so that the terminator must come from the call; without it the text compared
  // below would end in an 'x'.
  std::u16string text(13, u'x');
  // size still holds 26 from the asking call and now tells the method how much room the text has.
  ASSERT_EQ(result.GetWords(d, 1, &confidence, text.data(), &size), 0u);
  EXPECT_EQ(std::u16string(text.c_str()), u".STOP .START");
  EXPECT_EQ(confidence, 600u);
  // Deleting the decorator deletes the result, which gives its engine result back.
  EXPECT_EQ(drop(d), 0u);
  // Exactly one: a decorator that left the buffer alive would give 0 here.
  EXPECT_EQ(source_->freed, 1);
}

// Here the buffer stays in the list of kept objects and the decorator is never put there, so the
// test deletes the decorator by hand and leaves the buffer to the fixture.
TEST_F(ResultDecoratorTest, TheHeapDecoratorsUseTheirResultWithoutOwningIt) {
  source_ = &engineResult({spoken({0}, 700)});
  inner_ = resultBuffer(*source_, bufferContext());
  auto* e = static_cast<ResultErrorDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(ResultErrorDecorator)));
  ASSERT_EQ(ResultErrorDecorator_Con(e, inner_), 0u);
  // The utterance count is already stored by the constructor, before any method is called.
  EXPECT_EQ(e->utterances, 1u);
  uint32_t count = 0;
  EXPECT_EQ(e->base.resultIface->GetNbrOfUtterances(e, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(HeapObject__Delete(e), 0u);
  EXPECT_EQ(source_->freed, 0);  // the result lives on
}

// Runs the same failure through both owning constructors. Each round uses up one decorator and one
// buffer.
TEST_F(ResultDecoratorTest, OutOfMemoryForTheOwnedDecoratorFailsTheConstruction) {
  source_ = &engineResult({spoken({0}, 700)});
  inner_ = resultBuffer(*source_, bufferContext());
  struct Case {
    const char* what;
    QxResult (*con)(void*, void*);
    // The size of the type that con fills in, as the block is allocated here without knowing that
    // type.
    size_t size;
  };
  const Case cases[] = {{"error", ResBufErrorDecorator_Con, sizeof(ResBufErrorDecorator)},
                        {"log", ResBufLogDecorator_Con, sizeof(ResBufLogDecorator)}};
  for (const Case& c : cases) {
    // Allocated before the fault is armed, so that the failure hits an allocation inside the
    // constructor and not this one.
    void* d = HeapObject__Alloc(qtest::objectHeap(), c.size);
    plat::faults::failAllocation(1);
    const QxResult r = c.con(d, inner_);
    // Disarmed before anything else runs, so the checks, the deletion and the next buffer can
    // allocate again.
    plat::faults::reset();
    EXPECT_EQ(r, qx::result(0x8000200A)) << c.what;
    // The partly made decorator is deleted like a made one, with the result.
    std::erase(kept, static_cast<void*>(inner_));
    EXPECT_EQ(HeapObject__Delete(d), 0u) << c.what;
    // The old buffer went with its decorator, so the next round needs a new one on the same engine
    // result. The one made after the last round stays in the kept list for the fixture to delete.
    inner_ = resultBuffer(*source_, bufferContext());
  }
  // One for each round; the buffer made last is still alive at this point.
  EXPECT_EQ(source_->freed, 2);
}

// Reads the captured stream front to back. Each helper consumes what it checks, so the calls must
// follow the exact order of the records, and after one mismatch in length the later checks read
// from the wrong place.
class ResultLogTest : public ResultDecoratorTest {
 protected:
  // A call begin is the word 0, the method's name and the number of fields.
  void expectBegin(const std::string& name, uint32_t fields) {
    EXPECT_EQ(capture_.word(), 0u);
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), fields);
  }
  // A call end is the word 1, the name, the result and the number of fields. The number is written
  // for failed calls too, although no fields follow then.
  void expectEnd(const std::string& name, QxResult result, uint32_t fields) {
    EXPECT_EQ(capture_.word(), 1u);
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), result);
    EXPECT_EQ(capture_.word(), fields);
  }
  // Checks only the name and type of a field. The caller reads the value next, except for type 0,
  // which has none.
  void expectField(const std::string& name, uint32_t type) {
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), type);
  }
  // A wide text is the word 1, its length in bytes without a terminator, then the characters with
  // the low byte first. ".START" has a length of 12, an empty text a length of 0.
  void expectWide(const std::u16string& text) {
    EXPECT_EQ(capture_.word(), 1u);
    // A fatal check, so that a wrong length ends the helper before it reads characters that may
    // not be there.
    ASSERT_EQ(capture_.word(), 2 * text.size());
    std::u16string read(text.size(), u'\0');
    for (char16_t& c : read) {
      c = char16_t(capture_.bytes[capture_.read] | capture_.bytes[capture_.read + 1] << 8);
      capture_.read += 2;
    }
    EXPECT_EQ(read, text);
  }
  // Handles are logged as 32-bit words, so on a 64-bit platform only the low half of the address
  // can be compared.
  uint32_t low(const void* p) const { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

  fetest::LogCapture capture_;
  decotest::Target target_;
};

TEST_F(ResultLogTest, StartingDumpsTheResultAndCallsAreTraced) {
  auto* d = wrapped<ResBufLogDecorator>(ResBufLogDecorator_Con);
  const LogControlIface& control = iface<LogControlIface>(d, kLogControlInterfaceId);
  const ResultIface& result = iface<ResultIface>(d, kResultInterfaceId);
  uint32_t confidence = 0, size = 0;
  // Off: the inner answers, failures included, and nothing is written.
  EXPECT_EQ(result.GetWords(d, 5, &confidence, nullptr, &size), qx::result(0x8000200F));
  // An unaccepted third argument must leave logging off, which the empty capture after it proves.
  EXPECT_EQ(control.StartLogging(d, &target_.iface, 2), qx::result(0x80003419));
  EXPECT_TRUE(capture_.bytes.empty());

  ASSERT_EQ(control.StartLogging(d, &target_.iface, 1), 0u);
  EXPECT_EQ(capture_.writer, 0x1111u);
  EXPECT_EQ(capture_.target, 0x2222u);
  // The dump: the result's type, then each utterance's confidence and words,
  // named by the inner result's outer object (the decorator).
  const uint32_t handle = low(d);
  // Dump records start with 3, and the second word tells the kinds apart: 2 for the result's type,
  // 1 for an utterance.
  EXPECT_EQ(capture_.word(), 3u);
  EXPECT_EQ(capture_.word(), 2u);
  EXPECT_EQ(capture_.word(), handle);
  EXPECT_EQ(capture_.word(), 0u);
  const std::pair<uint32_t, std::u16string> utterances[] = {{700, u".START"}, {600, u".STOP .START"}};
  for (uint32_t u = 0; u < 2; ++u) {
    EXPECT_EQ(capture_.word(), 3u);
    EXPECT_EQ(capture_.word(), 1u);
    EXPECT_EQ(capture_.word(), handle);
    EXPECT_EQ(capture_.word(), u);
    EXPECT_EQ(capture_.word(), utterances[u].first);
    expectWide(utterances[u].second);
  }
  EXPECT_TRUE(capture_.atEnd());

  // A failing call: the call begin with the handle and four fields, the
  // call end with the failure, no fields after it.
  EXPECT_EQ(result.GetWords(d, 5, &confidence, nullptr, &size), qx::result(0x8000200F));
  expectBegin("ResultLogDecorator_GetWords", 5);
  expectField("PResultLogDecorator", 13);
  EXPECT_EQ(capture_.word(), handle);
  expectField("u32UtteranceNbr", 8);
  EXPECT_EQ(capture_.word(), 5u);
  // Before the call the output arguments have nothing to show yet, so they are logged with type 0
  // and no value.
  for (const char* name : {"pu32ConfLevel", "szWords", "pu32Size"}) expectField(name, 0);
  expectEnd("ResultLogDecorator_GetWords", qx::result(0x8000200F), 5);
  EXPECT_TRUE(capture_.atEnd());

  // A succeeding one writes the fields as they are after the call.
  uint32_t type = 9;
  // type starts at 9, so the 0 logged in the call end can only be what the call stored.
  ASSERT_EQ(result.GetType(d, &type), 0u);
  expectBegin("ResultLogDecorator_GetType", 2);
  expectField("PResultLogDecorator", 13);
  EXPECT_EQ(capture_.word(), handle);
  expectField("pResultType", 0);
  expectEnd("ResultLogDecorator_GetType", 0, 2);
  expectField("PResultLogDecorator", 13);
  EXPECT_EQ(capture_.word(), handle);
  expectField("pResultType", 18);
  EXPECT_EQ(capture_.word(), 0u);
  EXPECT_TRUE(capture_.atEnd());

  // Stopping writes one record: a call begin with the handle field alone.
  ASSERT_EQ(control.StopLogging(d), 0u);
  expectBegin("ResultLogDecorator_StopLoggingObject", 1);
  expectField("PResultLogDecorator", 13);
  EXPECT_EQ(capture_.word(), handle);
  EXPECT_TRUE(capture_.atEnd());
  // The decorator still passes calls on after the stop, but the capture must not grow.
  EXPECT_EQ(result.GetType(d, &type), 0u);
  EXPECT_TRUE(capture_.atEnd());
}

TEST_F(ResultLogTest, AResultInformationRecordIsWrittenFieldByField) {
  auto* d = wrapped<ResBufLogDecorator>(ResBufLogDecorator_Con);
  ASSERT_EQ(iface<LogControlIface>(d, kLogControlInterfaceId).StartLogging(d, &target_.iface, 1), 0u);
  ResultInfo info{};
  ASSERT_EQ(iface<ResultIface>(d, kResultInterfaceId).GetInfo(d, 1, &info), 0u);
  const std::string name = "ResultLogDecorator_GetInfo";
  // Past the call end, the handle and the utterance number: the record.
  const std::vector<uint8_t>& all = capture_.bytes;
  // The first search finds the name in the call begin. The second starts one byte later and so
  // finds it in the call end, which skips the dump and the begin record without parsing them.
  auto end = std::search(all.begin(), all.end(), name.begin(), name.end());
  end = std::search(end + 1, all.end(), name.begin(), name.end());
  ASSERT_NE(end, all.end());
  // The result word follows directly after the last character of the name.
  capture_.read = size_t(end - all.begin()) + name.size();
  EXPECT_EQ(capture_.word(), 0u);  // the result
  EXPECT_EQ(capture_.word(), 3u);  // fields
  expectField("PResultLogDecorator", 13);
  EXPECT_EQ(capture_.word(), low(d));
  expectField("u32UtteranceNbr", 8);
  EXPECT_EQ(capture_.word(), 1u);
  expectField("pResultInfo", 20);
  // Words 1 to 6, the rule as a text, the count twice.
  for (uint32_t v : {0u, 0u, 600u, 0u, 0u, 0u}) EXPECT_EQ(capture_.word(), v);
  expectWide(u"");
  EXPECT_EQ(capture_.word(), 2u);
  EXPECT_EQ(capture_.word(), 2u);
  // The words appear in spoken order, as {1, 0} was given for this utterance.
  const std::u16string texts[] = {u".STOP", u".START"};
  for (const std::u16string& text : texts) {
    EXPECT_EQ(capture_.word(), 1u);  // one alternative
    EXPECT_EQ(capture_.word(), 0xFFFFFFFFu);
    expectWide(text);
    expectWide(u"");
    EXPECT_EQ(capture_.word(), 900u);
    EXPECT_EQ(capture_.word(), 50u);
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u}) EXPECT_EQ(capture_.word(), v);  // frames, kind, tag, count
  }
  EXPECT_TRUE(capture_.atEnd());
}

TEST_F(ResultLogTest, ARefusedWriteBeforeTheCallKeepsTheCallFromTheResult) {
  auto* d = wrapped<ResBufLogDecorator>(ResBufLogDecorator_Con);
  ASSERT_EQ(iface<LogControlIface>(d, kLogControlInterfaceId).StartLogging(d, &target_.iface, 1), 0u);
  // writes already counts what StartLogging wrote, so adding 1 refuses the very next write, which
  // belongs to the call begin of GetInfo.
  capture_.refuse = capture_.writes + 1;
  ResultInfo info{};
  // The caller gets an error from the logging side here, not an answer from the result.
  EXPECT_EQ(iface<ResultIface>(d, kResultInterfaceId).GetInfo(d, 0, &info), 0x80002000u);
  EXPECT_EQ(inner_->records, nullptr);  // the result was never asked
}

// The grammar result of "bravo" heard over the word list, wrapped by `con`.
class ResGrmDecoratorTest : public ResultLogTest {
 protected:
  // Unlike wrapped, this takes the result of a real recognition. The grammar gets its words before
  // the context is made from it, and the recognizer listens before the front end hears the tones,
  // with silence on both sides of the word.
  template <class D>
  D* heard(QxResult (*con)(void*, void*)) {
    const void* g = grammar();
    EXPECT_EQ(defineWordList(g), 0u);
    const void* c = context({g});
    RecGrmObject* r = recognizer();
    FrontEnd* fe = frontEnd(r);
    listen(r, c);
    EXPECT_EQ(hear(fe, tones({{decodetest::kSilence, 0.3}, {decodetest::kBravo, 0.5}, {decodetest::kSilence, 1.0}}))
                  .status,
              0u);
    void* inner = result(r);
    EXPECT_NE(inner, nullptr);
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, inner), 0u);
    // Same exchange as in wrapped: the decorator now answers for deleting the inner result.
    std::replace(kept.begin(), kept.end(), inner, static_cast<void*>(d));
    return d;
  }
};

TEST_F(ResGrmDecoratorTest, GrammarResultsAreCheckedAndTraced) {
  auto* e = heard<AMResultErrorDecorator>(AMResultErrorDecorator_Con);
  uint32_t count = 0, confidence = 0, size = 0, out = 0;
  ASSERT_EQ(iface<ResultIface>(e, kResultInterfaceId).GetNbrOfUtterances(e, &count), 0u);
  // Guarantees that utterance 0 exists for the calls below, while count itself serves as the first
  // index out of range.
  ASSERT_GT(count, 0u);
  const ResGrmIface& grm = iface<ResGrmIface>(e, kResGrmInterfaceId);
  EXPECT_EQ(grm.GetString(e, count, &confidence, nullptr, &size), qx::result(0x8000200F));
  EXPECT_EQ(grm.GetTags(e, count, &confidence, nullptr, &size), qx::result(0x8000200F));
  ASSERT_EQ(grm.GetString(e, 0, &confidence, nullptr, &size), 0u);
  const AMResultIface& am = iface<AMResultIface>(e, kAMResultInterfaceId);
  int second = 0;
  EXPECT_EQ(am.Method1(e, count, nullptr, 0, 0, &out), qx::result(0x8000200F));
  // With a valid index, a second argument that is not null is refused by its own check and with
  // its own code.
  EXPECT_EQ(am.Method1(e, 0, &second, 0, 0, &out), qx::result(0x80002007));
  // The grammar result has no AMResult of its own.
  EXPECT_EQ(am.Method1(e, 0, nullptr, 0, 0, &out), qx::result(0x80002001));

  auto* d = heard<ResGrmLogDecorator>(ResGrmLogDecorator_Con);
  const LogControlIface& control = iface<LogControlIface>(d, kLogControlInterfaceId);
  EXPECT_EQ(control.StartLogging(d, &target_.iface, 2), qx::result(0x80003419));
  ASSERT_EQ(control.StartLogging(d, &target_.iface, 1), 0u);
  // The dump is not examined here. The bytes and the read position must be reset together, or
  // reading would start in the middle of the next record.
  capture_.bytes.clear();
  capture_.read = 0;
  const ResGrmIface& logged = iface<ResGrmIface>(d, kResGrmInterfaceId);
  ASSERT_EQ(logged.GetString(d, 0, &confidence, nullptr, &size), 0u);
  expectBegin("ResGrmLogDecorator_GetString", 5);
  expectField("PResGrmLogDecorator", 13);
  EXPECT_EQ(capture_.word(), low(d));
  expectField("u32UtteranceNbr", 8);
  EXPECT_EQ(capture_.word(), 0u);
  for (const char* name : {"pu32ConfLevel", "szString", "pu32Size"}) expectField(name, 0);
  expectEnd("ResGrmLogDecorator_GetString", 0, 5);
  expectField("PResGrmLogDecorator", 13);
  EXPECT_EQ(capture_.word(), low(d));
  expectField("u32UtteranceNbr", 8);
  EXPECT_EQ(capture_.word(), 0u);
  // The same argument had type 0 in the call begin; now that the call has succeeded it carries
  // type 8 and the value.
  expectField("pu32ConfLevel", 8);
  EXPECT_EQ(capture_.word(), confidence);
  expectField("szString", 16);
  expectWide(u"");  // only the size was asked
  expectField("pu32Size", 8);
  EXPECT_EQ(capture_.word(), size);
  EXPECT_TRUE(capture_.atEnd());
  ASSERT_EQ(control.StopLogging(d), 0u);
}

}  // namespace
}  // namespace qtest
