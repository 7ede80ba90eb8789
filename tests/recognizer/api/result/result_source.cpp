// The engine-result stand-in and the result buffer fixture.
#include "tests/recognizer/api/result/result_source.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {
constexpr const char* kVersion = "838860801";
}

// offset lets a caller get from the address of iface_ back to the ResultSource, which is what both
// functions cast rec to. freed is declared ahead of iface_, so the offset is not zero.
const RecIface ResultSource::kTable = [] {
  RecIface t{};
  t.GetEngineResult = &ResultSource::GetEngineResult;
  t.FreeEngineResult = &ResultSource::FreeEngineResult;
  t.offset = offsetof(ResultSource, iface_);
  return t;
}();

ResultSource::ResultSource(const std::vector<HypothesisSpec>& hypotheses) {
  // First pass: the words of all hypotheses share one flat alternatives_, in order, while items_
  // has one list per hypothesis. Hypotheses of 2 and 1 words give 3 alternative lists and item
  // lists of 4 and 3.
  for (const HypothesisSpec& h : hypotheses) {
    std::vector<AsrItem> items;
    items.push_back(AsrItem{0, h.start, h.start, nullptr});  // the leading boundary
    for (const WordSpec& w : h.words) {
      std::vector<AsrAlternative> alternatives;
      for (uint32_t s : w.states) alternatives.push_back(AsrAlternative{900, 50, s});
      alternatives_.push_back(std::move(alternatives));
      items.push_back(AsrItem{uint32_t(w.states.size()), w.start, w.end, nullptr});
    }
    items.push_back(AsrItem{0, h.end, h.end, nullptr});  // the trailing boundary
    items_.push_back(std::move(items));
  }
  // Pointers once the vectors stand still.
  size_t next = 0;
  for (size_t i = 0; i < hypotheses.size(); ++i) {
    std::vector<AsrItem>& items = items_[i];
    // Skips the boundary items, which keep a null pointer; next runs on across hypotheses,
    // matching the order of the first pass. Without words there are 2 items and the loop does not
    // run.
    for (size_t w = 1; w + 1 < items.size(); ++w) items[w].alternatives = alternatives_[next++].data();
    const HypothesisSpec& h = hypotheses[i];
    hypotheses_.push_back(AsrHypothesis{uint32_t(items.size()), h.confidence, h.score, h.start, h.end, items.data()});
  }
  // Taken after the last push_back, which could have moved the array.
  result_ = LowLevelResult{uint32_t(hypotheses_.size()), hypotheses_.data(), 0};
}

QxResult ResultSource::GetEngineResult(void* rec, void** handle) {
  *handle = &static_cast<ResultSource*>(rec)->result_;
  return 0;
}

QxResult ResultSource::FreeEngineResult(void* rec, void*) {
  ++static_cast<ResultSource*>(rec)->freed;
  return 0;
}

CtxBufObject* ResultTest::bufferContext(bool texts, bool values) {
  auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
  EXPECT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, nullptr, factory->language, kVersion, texts, values),
            0u);
  keep(o);
  return o;
}

ResBufObject* ResultTest::resultBuffer(const ResultSource& source, CtxBufObject* context, uint32_t maxNBest,
                                       uint32_t timeOffset) {
  auto* o = static_cast<ResBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(ResBufObject)));
  EXPECT_EQ(ResBufObject_Con(o, factory, factory->resource, source.rec(), context, maxNBest, timeOffset), 0u);
  // The source is not kept here; engineResult holds it for the test.
  keep(o);
  return o;
}

}  // namespace qtest
