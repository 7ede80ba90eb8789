// The segmenter's module: creation, parameters, messages and its labels.
#include <algorithm>
#include <vector>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/segmenter/segmenter_internal.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace segmenter {
namespace {

// Messages drive a module whose process call only forwards to the step installed at that moment.
// Language data must supply the labels and the scoring message the scorer before a start succeeds;
// the start installs the frame step, and the stop puts the idle step back before it gathers the
// result. Labels and segment records come from the system's heap and are released together, when
// language data is replaced and at destruction.
enum { kFeatures = 0, kFlags = 1 };
constexpr int32_t kDefaultFeatureBytes = 24, kDefaultBlockBytes = 1500, kMinBlockBytes = 200,
                  kMaxBlockBytes = 65000, kDefaultChangeCost = 120, kDefaultLeaveSilenceCost = 900;
// The default 1500 gives 125 records. newBlock allocates by sizeof(Segment), so a block can take
// more bytes than the parameter says.
constexpr uint32_t kRecordBytes = 12;  // the block size counts records of 12 bytes
constexpr uint32_t kBothEdges = 3;

HeapHandle heapOf(const Segmenter* s) { return s->module.context.system->heap; }

// The limit depends on both costs, so they are set together: 120 and 900 give 32767 - 900 = 31867.
// A score at the limit plus either cost then still fits 16 bits.
void setCosts(Segmenter* s, int32_t leaveSilence, int32_t change) {
  s->leaveSilenceCost = leaveSilence;
  s->changeCost = change;
  s->limit = INT16_MAX - std::max(change, leaveSilence);
}

int init(TosModule* module) {
  Segmenter* s = of(module);
  const TosContext* c = &module->context;
  module->inputs[kFeatures].in.frameBytes =
      uint16_t(tos_GetParam(c, kSegmenterParamFeatureBytes, kDefaultFeatureBytes));
  module->inputs[kFlags].in.frameBytes = 1;
  const int32_t maxLength = tos_GetParam(c, kSegmenterParamMaxLength, 0);
  // Zero or a negative value means no limit; 3 means 300 frames.
  s->maxFrames = maxLength > 0 ? uint32_t(maxLength) * 100 : 0;
  const int32_t block = std::clamp(tos_GetParam(c, kSegmenterParamBlockBytes, kDefaultBlockBytes), kMinBlockBytes,
                                   kMaxBlockBytes);
  // At least 200 / 12 = 16 records, so a new block always leaves newSegment a spare one.
  s->perBlock = uint32_t(block) / kRecordBytes;
  // Costs outside 0..32767 would lift the limit past the 16-bit scores.
  const auto cost = [&](uint16_t id, int32_t fallback) { return std::clamp(tos_GetParam(c, id, fallback), 0, 32767); };
  setCosts(s, cost(kSegmenterParamLeaveSilenceCost, kDefaultLeaveSilenceCost),
           cost(kSegmenterParamChangeCost, kDefaultChangeCost));
  s->step = &idle;
  s->frame = -1;
  return 0;
}

// The module's process function: the work step installed in its state.
void process(TosModule* module, void** inputs, unsigned count) { of(module)->step(module, inputs, count); }

// The blocks go first: freeBlocks clears the segment pointers inside the entries and needs the
// array and labelCount intact.
void releaseLabels(Segmenter* s) {
  freeBlocks(s);
  heap_Free(heapOf(s), s->entries);
  s->entries = nullptr;
  s->labelCount = 0;
}

// The feature input takes the language data's feature size.
bool takeFeatureSize(Segmenter* s, const LangData* ld) {
  const uint32_t bytes = ld->slots.featureLength(ld);
  if (bytes == 0 || bytes > UINT16_MAX) return false;
  TosPort& port = s->module.inputs[kFeatures];
  if (port.in.frameBytes == bytes) return true;
  port.in.frameBytes = uint16_t(bytes);
  // A queue already connected must agree with the port on the frame size.
  if (port.queue) tos_QueueReset(port.queue, uint16_t(bytes));
  return true;
}

// Every distinct model state of the units' context variants (alone and
// inside a word, between neutral neighbours), sorted, at most 30000; then
// the silence state (the language data's garbage state) and the pause unit
// as the label of a kept silence.
bool takeLabels(Segmenter* s, const LangData* ld) {
  // The old labels go before the new data is checked, so after a failure the start message is
  // refused until language data is accepted.
  releaseLabels(s);
  const uint8_t* header = ld ? ld->slots.unitInventory(ld) : nullptr;
  if (!header || !ld->record.inventory || !takeFeatureSize(s, ld)) return false;
  const uint32_t units = uint32_t(header[0]) | uint32_t(header[1]) << 8;
  const uint8_t neutral = header[8];
  std::vector<uint16_t> states;
  // Stopping below the neutral unit also keeps u within the byte that the window holds.
  for (uint32_t u = 0; u < units && u < neutral; ++u) {
    const uint8_t window[3] = {neutral, uint8_t(u), neutral};
    for (uint32_t edges : {0u, kBothEdges}) {
      // The first call, without an output array, only returns the count; the second fills the
      // space made for it.
      const uint32_t n = ld->slots.expandKey(ld, window, edges, nullptr, nullptr);
      const size_t at = states.size();
      states.resize(at + n);
      if (n) ld->slots.expandKey(ld, window, edges, states.data() + at, nullptr);
    }
  }
  std::sort(states.begin(), states.end());
  // unique drops only adjacent repeats, hence the sort: 7, 3, 7 becomes 3, 7.
  states.erase(std::unique(states.begin(), states.end()), states.end());
  if (states.size() > kSegmenterMaxLabels) states.resize(kSegmenterMaxLabels);
  const uint32_t silence = ld->slots.inventoryWord[5](ld);
  if (silence > UINT16_MAX) return false;
  s->labelCount = uint32_t(states.size());
  // labelCount must be set by now, as entryCount adds the two silence entries to it. Zeroed memory
  // gives null segments, which hold can release harmlessly.
  s->entries = static_cast<LabelEntry*>(heap_Calloc(heapOf(s), entryCount(s), sizeof(LabelEntry)));
  if (!s->entries) {
    s->labelCount = 0;
    s->module.context.system->outOfMemory = 1;
    tos_SetError(&s->module.context, kSegmenterErrorOutOfMemory);
    return false;
  }
  // Starts from silence, whose state may lie above every label's. frameStep compares this maximum
  // with the score cache's size before indexing by state.
  uint16_t highest = uint16_t(silence);
  for (uint32_t i = 0; i < s->labelCount; ++i) {
    s->entries[i].state = states[i];
    highest = std::max(highest, states[i]);
  }
  s->entries[s->labelCount].state = s->entries[s->labelCount + 1].state = uint16_t(silence);
  s->highestState = highest;
  s->pauseLabel = header[9];
  return true;
}

}  // namespace
}  // namespace segmenter

using namespace segmenter;

TosModule* asrspill_SegmenterCreate(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 2, 0, &process, &init, &asrspill_SegmenterMessage, sizeof(Segmenter));
}

int asrspill_SegmenterMessage(TosModule* module, uint8_t message, TosArg data, TosArg arg) {
  Segmenter* s = of(module);
  switch (message) {
    case kSegmenterMsgStart:
      // A failed reset leaves the installed step as it was.
      if (!reset(s)) return 0;
      s->step = &frameStep;
      return 1;
    case kSegmenterMsgStop:
      s->step = &idle;
      return arg != 0 || resultStep(s) ? 1 : 0;
    case kSegmenterMsgIdle:
      s->step = &idle;
      return 1;
    case kSegmenterMsgBlocks:
      freeBlocks(s);
      return newBlock(s) ? 1 : 0;
    case kSegmenterMsgSetCosts: {
      const auto* costs = reinterpret_cast<const int16_t*>(data);
      // A negative cost could raise the limit past 32767.
      if (!costs || costs[0] < 0 || costs[1] < 0) return 0;
      setCosts(s, costs[0], costs[1]);
      return 1;
    }
    case kSegmenterMsgGetCosts:
      if (auto* costs = reinterpret_cast<int16_t*>(data)) {
        costs[0] = int16_t(s->leaveSilenceCost);
        costs[1] = int16_t(s->changeCost);
        return 1;
      }
      return 0;
    case kSegmenterMsgLangData:
      return takeLabels(s, reinterpret_cast<const LangData*>(data)) ? 1 : 0;
    case kSegmenterMsgScoring: {
      const auto* i = reinterpret_cast<const ScoringInterface*>(data);
      if (!i) return 0;
      // The scorer is borrowed: nothing here frees it.
      s->scorer = i->scorer;
      s->scoreState = i->scoreState;
      s->frameStart = i->batchFrameStart;
      return 1;
    }
    case kTosMsgDestroy:
      // Must precede the module's destruction, because the heap is reached through the module's
      // own context.
      releaseLabels(s);
      tos_ModuleDestroy(module);
      return 1;
    default:
      return 0;
  }
}
