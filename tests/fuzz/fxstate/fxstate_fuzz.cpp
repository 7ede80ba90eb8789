// Restores arbitrary bytes as a saved front-end state into a front end built
// over the seeds' language data, then runs a little audio through it and
// saves again, so that whatever a restore accepted is also used.
#include <cstdint>
#include <vector>

#include "recognizer/frontend/fxobject/fx_object.h"
#include "tools/fixtures/fx_state_seeds.h"
#include "tests/recognizer/object_heap.h"

namespace {

struct FrontEnd {
  std::vector<uint8_t> block = fixtures::writeLangData(fixtures::stateFuzzLanguage());
  LngObject* lng = nullptr;
  FxObject* fx = nullptr;
  bool ready = false;
  FrontEnd() {
    lng = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    fx = static_cast<FxObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FxObject)));
    ready = lng && fx &&
            LngObject_Con(lng, nullptr, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size())) == 0 &&
            FxObject_Con(fx, nullptr, ResourceHandle{nullptr, 0}, 0, 6, lng) == 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  static FrontEnd* front = started ? new FrontEnd : nullptr;
  if (!front || !front->ready || size > 0xFFFFFFFFu) return 0;
  FxObject* fx = front->fx;
  const std::vector<uint8_t> image(data, data + size);  // aligned, and exactly `size` long
  if (fx->fxIface->RestoreState(fx, image.empty() ? nullptr : image.data(), uint32_t(image.size())) != 0) return 0;
  const DataSinkMethods& sink = fx->sinkIface->sink;
  if (sink.Start(fx) == 0) {
    std::vector<int16_t> frame(fx->samplesPerFrame);
    for (int f = 0; f < 8; ++f) {
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = int16_t((i * 977 + f * 131) % 20000 - 10000);
      uint32_t finished = 0, more = 0;
      FxEvent event{};
      sink.ProcessData(fx, frame.data(), uint32_t(2 * frame.size()), &finished, &event, &more);
    }
    sink.Stop(fx);
  }
  std::vector<uint8_t> saved(fx->stateImageBytes);
  uint32_t bytes = uint32_t(saved.size());
  fx->fxIface->SaveState(fx, saved.data(), &bytes);
  fx->fxIface->RestoreState(fx, nullptr, 0);
  return 0;
}
