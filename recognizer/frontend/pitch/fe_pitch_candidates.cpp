// The pitch-candidate module: pre-filter, normalised correlation over the
// lag range, local maxima as candidates with their costs.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/pitch/fe_pitch.h"

using namespace fefix;

namespace {

// Finds, for each frame of audio, the lags at which the filtered signal best repeats itself, and
// writes them with their costs as one record of fixed size. process filters new samples into a
// sliding history, gates on the R and difference inputs and hands the newest window to candidates.
// A reset detaches those two inputs, and the next frame attaches them again while running on fixed
// values. size sets the buffers for a frame length; init calls it once, and a language data
// message calls it again and must follow it with a reset.
enum : uint8_t { kMsgReset = 1, kMsgLanguageData = 2, kMsgStart = 3 };
enum : uint8_t { kAudio, kR, kDifference };

constexpr int kEnergyClasses = 7;
constexpr uint16_t kDefaultUnvoiced[kEnergyClasses] = {32768, 32768, 32768, 32768, 32768, 32768, 32768};

FePitchCandidates* self(TosModule* m) { return reinterpret_cast<FePitchCandidates*>(m); }

void setInputs(FePitchCandidates* p, bool attach) {
  for (uint8_t i : {kR, kDifference})
    if (p->module.inputs[i].queue)
      tos_QueueMessage(p->module.inputs[i].queue, attach ? kTosQueueMsgStartReader : kTosQueueMsgDetachReader,
                       p->module.inputs[i].in.readerSlot, 0);
  p->inputsAttached = attach;
}

void reset(FePitchCandidates* p) {
  p->fill = 0;
  p->frames = 0;
  p->previousIn = p->previousOut = 0;
  if (p->history) std::memset(p->history, 0, 2u * p->historyLength);
  setInputs(p, false);
}

int size(FePitchCandidates* p, uint32_t fullRateSamples, uint32_t divisor) {
  fe_ModuleFree(&p->module, p->history);
  fe_ModuleFree(&p->module, p->scores);
  // Cleared before the new allocations, so a failure halfway leaves null pointers and not freed
  // ones for the destroy message.
  p->history = nullptr;
  p->scores = nullptr;
  p->frameSamples = static_cast<uint16_t>(fullRateSamples / divisor);
  // The history must reach lagMax samples back from the newest window, or candidates would read
  // before the buffer. It must also hold a whole frame, since process moves it by that much.
  p->historyLength = std::max<uint32_t>(uint32_t{p->lagMax} + p->window, p->frameSamples);
  p->history = static_cast<int16_t*>(fe_ModuleAlloc(&p->module, 2u * p->historyLength));
  p->scores = static_cast<int32_t*>(fe_ModuleAlloc(&p->module, 4u * (p->lagMax + 2u)));
  if (!p->history || !p->scores) return 0;
  p->module.inputs[kAudio].in.frameBytes = static_cast<uint16_t>(2u * p->frameSamples);
  return 1;
}

uint32_t divisorOf(TosModule* m) { return static_cast<uint32_t>(std::max(tos_GetParam(&m->context, 2, 1), 1)); }

int init(TosModule* m) {
  FePitchCandidates* p = self(m);
  const TosContext* c = &m->context;
  const int32_t shift = tos_GetParam(c, 1, 110);
  p->window = static_cast<uint16_t>(tos_GetParam(c, 3, 1));
  const int32_t lagMin = tos_GetParam(c, 4, 1), lagMax = tos_GetParam(c, 5, 1);
  p->coefficient = tos_GetParam(c, 6, 10000);
  p->rounding = tos_GetParam(c, 7, 1);
  const int32_t filterShift = tos_GetParam(c, 8, 1);
  const int32_t slots = tos_GetParam(c, 9, 20);
  p->thresholdOffset = tos_GetParam(c, 10, 0);
  p->costFactor = tos_GetParam(c, 11, 0);
  const int32_t costShift = tos_GetParam(c, 12, 0);
  p->unvoicedTable = static_cast<const uint16_t*>(tos_GetParamPtr(c, 13, kDefaultUnvoiced));
  if (lagMin < 1 || lagMax < lagMin || lagMax > 4096 || p->window < 1 || p->window > 4096 || filterShift < 0 ||
      filterShift > 30 || slots < 1 || slots > kFePitchMaxSlots || costShift < 0 || costShift > 30 || shift < 1) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  p->lagMin = static_cast<uint16_t>(lagMin);
  p->lagMax = static_cast<uint16_t>(lagMax);
  p->filterShift = static_cast<uint16_t>(filterShift);
  p->slots = static_cast<uint16_t>(slots);
  p->costShift = static_cast<uint16_t>(costShift);
  if (!size(p, static_cast<uint32_t>(shift), divisorOf(m))) return 1;
  for (uint8_t i : {kR, kDifference}) m->inputs[i].in.frameBytes = i == kR ? 4 : 2;
  // Holds one count and, for each slot, a lag and a cost of two bytes each: 20 slots make 82
  // bytes.
  m->outputs[0].out.frameBytes = static_cast<uint16_t>(4u * p->slots + 2u);
  p->inputsAttached = 1;
  return 0;
}

// exp of a Q25 value as Q15, at most 32768.
int32_t expQ15(int32_t x) {
  int16_t e = 0;
  const uint32_t mantissa = fefix_Exp(x, &e);
  const int64_t v = shr(int64_t{mantissa}, 16 - e);
  return static_cast<int32_t>(std::min<int64_t>(v, 32768));
}

struct Candidate {
  uint16_t lag;
  int32_t score;
};

// Writes the candidate record of the newest window.
void candidates(FePitchCandidates* p, uint16_t unvoicedTable, uint16_t* out) {
  const int16_t* h = p->history;
  const uint32_t base = p->historyLength - p->window;
  uint64_t e0 = 0;
  // Energies and correlation all step by two samples, so they cover the same positions and their
  // ratio stays normalised.
  for (uint32_t i = 0; i < p->window; i += 2) e0 += uint64_t(int64_t{h[base + i]} * h[base + i]);
  const int32_t log0 = fefix_LogScaled64(e0 + 1);
  int32_t best = INT32_MIN;
  for (uint32_t lag = p->lagMin; lag <= p->lagMax; ++lag) {
    int64_t r = 0;
    uint64_t el = 0;
    for (uint32_t i = 0; i < p->window; i += 2) {
      const int64_t a = h[base + i], b = h[base + i - lag];
      r += a * b;
      el += uint64_t(b * b);
    }
    int32_t score = INT32_MIN;
    if (r > 0) {
      // This is the log of r / sqrt(el * e0), 0 for a perfect repeat. The added 1 avoids the log
      // of 0 in silence, and the cap removes anything that rounding puts above 0.
      const int64_t s = int64_t{fefix_LogScaled64(static_cast<uint64_t>(r))} - (int64_t{fefix_LogScaled64(el + 1)} + log0) / 2;
      score = static_cast<int32_t>(std::min<int64_t>(s, 0));
    }
    p->scores[lag] = score;
    best = std::max(best, score);
  }
  Candidate list[kFePitchMaxSlots];
  uint32_t count = 0;
  const uint32_t room = p->slots - 1u;
  if (best != INT32_MIN) {
    const int64_t threshold = int64_t{best} + p->thresholdOffset;
    for (uint32_t lag = p->lagMin; lag <= p->lagMax; ++lag) {
      const int32_t s = p->scores[lag];
      // The comparison is strict, so thresholdOffset must be negative for even the best lag to
      // pass.
      if (s == INT32_MIN || s <= threshold) continue;
      // A plateau counts once, at its first lag: scores of 1, 3, 3, 2 give one peak, at the first
      // 3. The ends of the range need only their inner neighbour.
      const bool peak = (lag == p->lagMin || s > p->scores[lag - 1]) && (lag == p->lagMax || s >= p->scores[lag + 1]);
      if (!peak || room == 0) continue;
      if (count < room) {
        list[count++] = Candidate{static_cast<uint16_t>(lag), s};
        continue;
      }
      // A full list gives up its weakest entry in place, so the lags in the record need not rise.
      Candidate* weakest = std::min_element(list, list + count, [](auto& a, auto& b) { return a.score < b.score; });
      if (s > weakest->score) *weakest = Candidate{static_cast<uint16_t>(lag), s};
    }
  }
  // The record is a count n, n lags and n costs, with the unvoiced choice first as lag 0. Two
  // candidates give {3, 0, lag, lag, unvoiced cost, cost, cost}.
  out[0] = static_cast<uint16_t>(count + 1);
  out[1] = 0;
  const int64_t one = int64_t{1} << p->costShift;
  for (uint32_t k = 0; k < count; ++k) {
    out[2 + k] = list[k].lag;
    // A voiced cost: minus the candidate's strength, less for long lags.
    const int64_t strength = int64_t{expQ15(list[k].score)} * (one - int64_t{list[k].lag} * p->costFactor);
    // With costShift 15, costFactor 8, lag 100 and a perfect score, 32768 * (32768 - 800) becomes
    // a cost of -31968. A lag long enough to turn the strength negative is held at 0.
    const int64_t cost = -shr((one >> 1) + strength, p->costShift);
    out[3 + count + k] = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(cost, INT16_MIN, 0)));
  }
  // A strong best lag makes the unvoiced choice dearer: a correlation of 0.5 adds 16384 to the
  // table value.
  const int64_t unvoiced = (best == INT32_MIN ? 0 : expQ15(best)) + int64_t{unvoicedTable};
  out[2 + count] = static_cast<uint16_t>(std::min<int64_t>(unvoiced, 65535));
}

void process(TosModule* m, void** inputs, unsigned) {
  FePitchCandidates* p = self(m);
  if (!inputs[kAudio]) return;
  auto* out = static_cast<uint16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  std::memset(out, 0, 4u * p->slots + 2u);
  int32_t r = 0, d = 1000;
  if (!p->inputsAttached) {
    // This first frame after a reset keeps r = 0 and d = 1000, which give a gate of 0. Since r
    // does not exceed it, the frame yields no candidate.
    setInputs(p, true);
  } else {
    if (!inputs[kR] || !inputs[kDifference]) return;
    r = *static_cast<const int32_t*>(inputs[kR]);
    d = *static_cast<const int16_t*>(inputs[kDifference]);
  }
  ++p->frames;
  // The energy gate: about D / 600 - 1.0 in Q25.
  const int64_t gate = (shr(int64_t{d} * 458129845, 38) - 1) * (int64_t{1} << 25);
  const uint32_t energyClass = d >= 1 ? std::min<uint32_t>(static_cast<uint32_t>(d) / 500u, 6u) : 0;
  // Pre-filter into the history, which moves by one frame.
  const auto* x = static_cast<const int16_t*>(inputs[kAudio]);
  std::memmove(p->history, p->history + p->frameSamples, 2u * (p->historyLength - p->frameSamples));
  int16_t* dst = p->history + p->historyLength - p->frameSamples;
  for (uint32_t i = 0; i < p->frameSamples; ++i) {
    // A first-order high-pass with its sign turned: a constant input cancels between previousIn
    // and x[i]. The sign does not matter to the correlation, where both factors carry it.
    const int64_t y = shr(p->rounding + int64_t{p->coefficient} * p->previousOut, p->filterShift) - x[i] + p->previousIn;
    p->previousIn = x[i];
    p->previousOut = sat16(y);
    dst[i] = p->previousOut;
  }
  p->fill = std::min<uint32_t>(p->fill + p->frameSamples, p->historyLength);
  // The search waits until the history holds only samples taken since the reset. The gate moves in
  // whole steps, as its shift drops the fraction: a d of 599 gives -1.0, 600 gives 0 and 3000
  // gives 4.0.
  if (p->fill < p->historyLength || int64_t{r} <= gate) {
    out[0] = 1;  // no candidate: {1, 0, 0}
    return;
  }
  candidates(p, p->unvoicedTable[energyClass], out);
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg arg) {
  FePitchCandidates* p = self(m);
  switch (msg) {
    case kMsgReset:
    case kMsgStart:
      reset(p);
      return 1;
    case kMsgLanguageData:
      // With a divisor of 1, 32767 samples make 65534 bytes, which still fits the 16-bit
      // frameBytes.
      if (arg == 0 || arg > 0x7FFF) return 0;
      if (!size(p, static_cast<uint32_t>(arg), divisorOf(m))) return 0;
      tos_QueueReset(m->outputs[0].queue, m->outputs[0].out.frameBytes);
      // Must come after size, because it clears the newly allocated history and starts the fill
      // count again.
      reset(p);
      return 1;
    case kTosMsgDestroy:
      fe_ModuleFree(m, p->history);
      fe_ModuleFree(m, p->scores);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" TosModule* fe_CreatePitchCandidates(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 3, 1, &process, &init, &message, sizeof(FePitchCandidates));
}
