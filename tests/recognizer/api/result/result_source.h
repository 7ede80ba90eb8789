#pragma once
// A recognizer stand-in that hands out an engine result a test builds
// (hypotheses of items of alternatives) through Rec's GetEngineResult, and
// an empty buffer context to name its words through (".START" is state 0,
// ".STOP" state 1, each valued 0xFFFFFFFF).
#include <cstddef>
#include <memory>
#include <vector>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/result/res_buf_object.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "tests/recognizer/api/api_fixture.h"

namespace qtest {

// One word: its alternatives' states, its frames.
struct WordSpec {
  std::vector<uint32_t> states;
  uint32_t start = 0, end = 0;
};
struct HypothesisSpec {
  std::vector<WordSpec> words;  // between the two boundary items
  int32_t confidence = 0, score = 0;
  uint32_t start = 0, end = 0;
};

struct ResultSource {
  explicit ResultSource(const std::vector<HypothesisSpec>& hypotheses);
  // The Rec interface pointer a result is made over.
  const void* rec() const { return &iface_; }
  int freed = 0;  // engine results given back

  static QxResult GetEngineResult(void* rec, void** handle);
  static QxResult FreeEngineResult(void* rec, void* handle);
  static const RecIface kTable;

  const RecIface* iface_ = &kTable;  // first: the interface word
  LowLevelResult result_{};
  std::vector<AsrHypothesis> hypotheses_;
  std::vector<std::vector<AsrItem>> items_;
  std::vector<std::vector<AsrAlternative>> alternatives_;
};

class ResultTest : public ApiTest {
 protected:
  // A source that outlives every result the test makes.
  ResultSource& engineResult(const std::vector<HypothesisSpec>& hypotheses) {
    sources_.push_back(std::make_unique<ResultSource>(hypotheses));
    return *sources_.back();
  }
  CtxBufObject* bufferContext(bool texts = true, bool values = true);
  // A result buffer over the source and the context, deleted after the test.
  ResBufObject* resultBuffer(const ResultSource& source, CtxBufObject* context, uint32_t maxNBest = 10,
                             uint32_t timeOffset = 0);

 private:
  std::vector<std::unique_ptr<ResultSource>> sources_;
};

}  // namespace qtest
