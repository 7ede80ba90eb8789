// The normalisation module: running means and deviations of the dynamic
// features, learned from speech frames with a good signal-to-noise measure,
// and the quantisation of each feature to one byte.
#include "recognizer/frontend/features/fe_normalisation.h"

#include <cstring>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "recognizer/frontend/graph/fe_module.h"

using namespace fefix;

namespace {

// Each frame of dynamic features is quantised to one byte per feature, using a running mean and
// deviation that are learned from the same frames. process adds frames that pass the
// signal-to-noise threshold to moment sums, and recompute turns the main sums into means, scales
// and shifts, which fe_QuantiseFeature applies. Messages choose where frames are collected:
// nowhere, in the main sums, or in two alternating sets that are merged only once speech is
// confirmed. Language data must supply priors before any output appears, and save and restore
// carry the main statistics across sessions.
enum : uint8_t {
  kMsgRestore = 1,
  kMsgSave = 2,
  kMsgStart = 3,
  kMsgLanguageData = 4,
  kMsgLanguageReleased = 5,
  kMsgCollectOff = 6,
  kMsgOnset = 7,
  kMsgSpeechBegin = 8,
  kMsgBeginOfSpeech = 9,
  kMsgReset = 10,
};

constexpr uint32_t kMaxFeatures = 1024;
// The stored shifts the deviation computation gives for variances 1 to
// 2^32 - 1.
constexpr int16_t kShiftMin = -16, kShiftMax = -1;

FeNormalisation* self(TosModule* m) { return reinterpret_cast<FeNormalisation*>(m); }

// Adds the parts rather than joining bits, because low gathers carries beyond 16 bits. Ten frames
// of x = 300 (square 90000 = 65536 + 24464) give high 10 and low 244640, together 900000.
uint64_t squares(const FeMomentSums& s) { return (uint64_t{s.high} << 16) + s.low; }
void setSquares(FeMomentSums* s, uint64_t v) {
  s->high = static_cast<uint32_t>(v >> 16);
  s->low = static_cast<uint32_t>(v & 0xFFFF);
}

void add(FeMomentSums* to, const FeMomentSums& from) {
  to->sum = wrap32(int64_t{to->sum} + from.sum);
  to->high += from.high;
  to->low += from.low;
}

// Adds one frame to a set of sums. Splitting each square into halves lets 32-bit fields hold sums
// of squares that would soon overflow a single 32-bit total. The caller counts the frame, in
// pending or alternateCount.
void collect(FeMomentSums* sums, const int16_t* x, uint32_t n) {
  for (uint32_t d = 0; d < n; ++d) {
    const uint32_t sq = static_cast<uint32_t>(mul16(x[d], x[d]));
    sums[d].sum = wrap32(int64_t{sums[d].sum} + x[d]);
    sums[d].low += sq & 0xFFFF;
    sums[d].high += sq >> 16;
  }
}

// v x X / total with rounding to nearest, the sign kept.
// 48-bit square sums times a 16-bit limit need more than 64 bits.
int64_t scaledRounded(int64_t v, uint32_t limit, uint32_t total) {
  const unsigned __int128 magnitude = static_cast<unsigned __int128>(v < 0 ? -v : v) * limit;
  const auto r = static_cast<int64_t>((magnitude + total / 2) / total);
  return v < 0 ? -r : r;
}

// Folds the pending frames into the count and derives mean, scale and shift from the main sums.
// Above the limit, sums and count shrink by the same ratio, so averages hold while old frames lose
// weight: 4000 counted plus 40 pending frames with limit 4000 scale the sums by 4000/4040 and
// leave a count of 4000.
void recompute(FeNormalisation* n, uint32_t limit) {
  uint32_t total = uint32_t{n->count} + n->pending;
  n->pending = 0;
  if (total > limit) {
    for (uint32_t d = 0; d < n->features; ++d) {
      FeMomentSums& s = n->main[d];
      s.sum = static_cast<int32_t>(scaledRounded(s.sum, limit, total));
      setSquares(&s, static_cast<uint64_t>(scaledRounded(static_cast<int64_t>(squares(s)), limit, total)));
    }
    total = limit;
  }
  n->count = static_cast<uint16_t>(total);
  for (uint32_t d = 0; d < n->features; ++d) {
    const FeMomentSums& s = n->main[d];
    int64_t variance = 1;
    n->mean[d] = 0;
    if (total) {
      n->mean[d] = sat16(s.sum / static_cast<int64_t>(total));
      const int64_t m2 = static_cast<int64_t>(squares(s) / total);
      // Mean square less squared mean: a sum of 1000 and square sum of 109000 over 10 frames give
      // mean 100 and variance 10900 - 10000 = 900.
      variance = m2 - int64_t{n->mean[d]} * n->mean[d];
    }
    // A constant feature has no spread: treat it as the smallest variance.
    fe_InverseDeviation(variance < 1 ? 1u : static_cast<uint32_t>(variance > UINT32_MAX ? UINT32_MAX : variance),
                        &n->scale[d], &n->shift[d]);
  }
}

void clearAlternates(FeNormalisation* n) {
  for (int set = 0; set < 2; ++set) {
    std::memset(n->alternate[set], 0, sizeof(FeMomentSums) * n->features);
    n->alternateCount[set] = 0;
  }
  n->currentSet = 0;
}

// Starts the main sums as if priorWeight frames with the prior statistics had been seen, so a
// prior mean of 50 at weight 100 becomes a sum of 5000. Without priors the sums are zero, which
// gives mean 0 and the smallest variance. The weights and arrays must be set up beforehand.
void restartFromPriors(FeNormalisation* n) {
  n->count = n->priorWeight;
  n->pending = 0;
  std::memset(n->main, 0, sizeof(FeMomentSums) * n->features);
  if (n->priors) {
    // The table holds the feature count (u32), then a mean square (u32) per feature, then a mean
    // (i16) per feature.
    const uint8_t* moments = n->priors + 4;
    const uint8_t* means = moments + 4u * n->features;
    for (uint32_t d = 0; d < n->features; ++d) {
      const uint32_t m = fe::load<uint32_t>(moments + 4 * d);
      n->main[d].sum = int32_t{fe::load<int16_t>(means + 2 * d)} * n->priorWeight;
      // Weighting the halves separately keeps each product within 32 bits, since even 65535 x
      // 65535 fits.
      n->main[d].high = (m >> 16) * n->priorWeight;
      n->main[d].low = (m & 0xFFFF) * n->priorWeight;
    }
  }
  recompute(n, n->maxWeight);
}

int init(TosModule* m) {
  FeNormalisation* n = self(m);
  const TosContext* c = &m->context;
  const int32_t features = tos_GetParam(c, 1, 39);
  if (features < 1 || static_cast<uint32_t>(features) > kMaxFeatures) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  n->features = static_cast<uint16_t>(features);
  n->priorWeight = static_cast<uint16_t>(tos_GetParam(c, 2, 100));
  n->maxWeight = static_cast<uint16_t>(tos_GetParam(c, 3, 4000));
  n->updateStep = static_cast<uint16_t>(tos_GetParam(c, 4, 40));
  n->snrThreshold = tos_GetParam(c, 7, 77261935);
  n->blockFrames = 1;
  // One block for the per-feature arrays: three sets of sums, then the
  // scales, shifts and means.
  const size_t d = n->features;
  auto* block = static_cast<uint8_t*>(fe_ModuleAlloc(m, d * (3 * sizeof(FeMomentSums) + 3 * sizeof(uint16_t))));
  if (!block) return 1;
  // The sums lead the block because they need 4-byte alignment, and the 16-bit arrays follow. main
  // is also the address that the destroy message frees, so it must stay at the start.
  n->main = reinterpret_cast<FeMomentSums*>(block);
  n->alternate[0] = n->main + d;
  n->alternate[1] = n->alternate[0] + d;
  n->scale = reinterpret_cast<uint16_t*>(n->alternate[1] + d);
  n->shift = reinterpret_cast<int16_t*>(n->scale + d);
  n->mean = n->shift + d;
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(2 * d);
  m->inputs[1].in.frameBytes = 4;
  m->outputs[0].out.frameBytes = static_cast<uint16_t>(d);
  restartFromPriors(n);
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeNormalisation* n = self(m);
  if (!inputs[0] || !n->priors) return;
  auto* out = static_cast<uint8_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  const auto* x = static_cast<const int16_t*>(inputs[0]);
  // Without a measurement the value stays at the minimum, which can't exceed a threshold, so the
  // frame is quantised but not learned from.
  int32_t snr = INT32_MIN;
  if (m->inputCount > 1 && inputs[1]) std::memcpy(&snr, inputs[1], sizeof snr);
  if (n->updateStep && snr > n->snrThreshold) {
    if (n->mode == kFeCollectAlternating) {
      // When the current set is full, the other one is cleared and filled, so the two together
      // hold only recent frames. With blocks of 10, frame 21 replaces frames 1 to 10 and leaves
      // frames 11 to 21.
      if (n->alternateCount[n->currentSet] >= n->blockFrames) {
        n->currentSet ^= 1;
        std::memset(n->alternate[n->currentSet], 0, sizeof(FeMomentSums) * n->features);
        n->alternateCount[n->currentSet] = 0;
      }
      collect(n->alternate[n->currentSet], x, n->features);
      ++n->alternateCount[n->currentSet];
    } else if (n->mode == kFeCollectMain) {
      collect(n->main, x, n->features);
      ++n->pending;
    }
  }
  // Statistics change in steps of updateStep frames. This comes before quantisation, so the frame
  // that completes a step is already quantised with the new values.
  if (n->updateStep && n->pending >= n->updateStep) recompute(n, n->maxWeight);
  for (uint32_t d = 0; d < n->features; ++d) out[d] = fe_QuantiseFeature(x[d], n->mean[d], n->scale[d], n->shift[d]);
}

int languageData(FeNormalisation* n, const LangData* ld, uint32_t frameShift) {
  const TosContext* c = &n->module.context;
  n->priors = ld ? static_cast<const uint8_t*>(ld->slots.priors(ld)) : nullptr;
  // The table's own feature count must match, since the offsets of its moments and means are
  // computed from it.
  if (n->priors && fe::load<uint32_t>(n->priors) != n->features) {
    n->priors = nullptr;
    tos_SetError(c, kTosErrorMissingTable);
    return 0;
  }
  const uint32_t rate = ld ? ld->slots.sampleRate(ld) : 0;
  // The shift is in samples: 160 at 16000 Hz is 10 ms, which makes a default block of 100 / 10 =
  // 10 frames. An unknown rate or a result below 1 ms counts as 1 ms, which keeps the divisions
  // below valid.
  uint32_t frameMs = rate ? frameShift * 1000u / rate : 0;
  if (frameMs == 0) frameMs = 1;
  const uint32_t blockFrames = static_cast<uint32_t>(tos_GetParam(c, 8, 100)) / frameMs;
  n->blockFrames = static_cast<uint16_t>(blockFrames ? blockFrames : 1);
  // Long frames learn as fast per second as 12-millisecond ones.
  n->updateStep = static_cast<uint16_t>(tos_GetParam(c, 4, 40));
  n->maxWeight = static_cast<uint16_t>(tos_GetParam(c, 3, 4000));
  // For 20 ms frames the default step of 40 becomes 24 and the weight limit of 4000 becomes 2400.
  // Both were just read from the parameters again, so repeated language data doesn't scale them
  // twice.
  if (frameMs > 13) {
    n->updateStep = static_cast<uint16_t>(n->updateStep * 12u / frameMs);
    n->maxWeight = static_cast<uint16_t>(n->maxWeight * 12u / frameMs);
  }
  restartFromPriors(n);
  return 1;
}

// The record's payload: sums, high and low parts (u32 each), scales, shifts
// and means (u16 each), the pending count and the count, then at the next
// multiple of 4 of the record the status bytes {mode, begin-of-speech flag,
// current alternating set, 0}.
struct Layout {
  uint32_t sums, highs, lows, scales, shifts, means, pending, count, status, bytes;
};
// Offsets are relative to the payload, after the record header. For 39 features the scales start
// at 468, the shifts at 546, the means at 624, and the pending count is at 702.
Layout layoutOf(uint32_t d) {
  Layout l{};
  l.sums = 0;
  l.highs = 4 * d;
  l.lows = 8 * d;
  l.scales = 12 * d;
  l.shifts = 14 * d;
  l.means = 16 * d;
  l.pending = 18 * d;
  l.count = l.pending + 2;
  l.bytes = fe_NormalisationRecordBytes(d) - kFeStateRecordHeaderBytes;
  l.status = l.bytes - 4;
  return l;
}

// Without a destination no payload is built, and the record function gets a null payload with its
// size. Sums still in the alternating sets are not part of the record.
int save(FeNormalisation* n, TosArg data, TosArg arg) {
  const Layout l = layoutOf(n->features);
  uint8_t* p = nullptr;
  if (data) {
    p = static_cast<uint8_t*>(fe_ModuleAlloc(&n->module, l.bytes));
    if (!p) return 0;
    for (uint32_t d = 0; d < n->features; ++d) {
      fe::store(p + l.sums + 4 * d, n->main[d].sum);
      fe::store(p + l.highs + 4 * d, n->main[d].high);
      fe::store(p + l.lows + 4 * d, n->main[d].low);
      fe::store(p + l.scales + 2 * d, n->scale[d]);
      fe::store(p + l.shifts + 2 * d, n->shift[d]);
      fe::store(p + l.means + 2 * d, n->mean[d]);
    }
    fe::store(p + l.pending, n->pending);
    fe::store(p + l.count, n->count);
    const uint8_t status[4] = {n->mode, n->beginOfSpeech, n->currentSet, 0};
    std::memcpy(p + l.status, status, 4);
  }
  const int ok = fe_SaveModuleRecord(&n->module, data, arg, kFeNormalisationTag, p, l.bytes);
  fe_ModuleFree(&n->module, p);
  return ok;
}

int restore(FeNormalisation* n, TosArg data, TosArg arg) {
  const Layout l = layoutOf(n->features);
  auto* p = static_cast<uint8_t*>(fe_ModuleAlloc(&n->module, l.bytes));
  if (!p) return 0;
  int ok = fe_ReadModuleRecord(&n->module, data, arg, kFeNormalisationTag, p, l.bytes);
  // Every value that later steps use as a count, shift or index must be one
  // the module itself can produce.
  const uint8_t* status = p + l.status;
  const uint16_t count = fe::load<uint16_t>(p + l.count);
  if (ok && (status[0] > kFeCollectMain || status[1] > 1 || status[2] > 1 || status[3] != 0))
    ok = fe_RefuseModuleRecord(&n->module);
  for (uint32_t d = 0; ok && d < n->features; ++d) {
    const int16_t shift = fe::load<int16_t>(p + l.shifts + 2 * d);
    if (shift < kShiftMin || shift > kShiftMax) ok = fe_RefuseModuleRecord(&n->module);
  }
  // The module is written only after all checks have passed, so a refused record leaves the
  // running statistics as they were.
  if (ok) {
    for (uint32_t d = 0; d < n->features; ++d) {
      n->main[d].sum = fe::load<int32_t>(p + l.sums + 4 * d);
      n->main[d].high = fe::load<uint32_t>(p + l.highs + 4 * d);
      n->main[d].low = fe::load<uint32_t>(p + l.lows + 4 * d);
      n->scale[d] = fe::load<uint16_t>(p + l.scales + 2 * d);
      n->shift[d] = fe::load<int16_t>(p + l.shifts + 2 * d);
      n->mean[d] = fe::load<int16_t>(p + l.means + 2 * d);
    }
    n->pending = fe::load<uint16_t>(p + l.pending);
    n->count = count;
    n->mode = status[0];
    n->beginOfSpeech = status[1];
    // The record carries no alternating sums, so both sets start empty and the current set returns
    // to 0, whatever the record's status bytes say.
    clearAlternates(n);
  }
  fe_ModuleFree(&n->module, p);
  return ok;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeNormalisation* n = self(m);
  switch (msg) {
    case kMsgRestore:
      if (data) return restore(n, data, arg);
      restartFromPriors(n);
      return 1;
    case kMsgSave:
      return save(n, data, arg);
    // With begin-of-speech detection on, collection waits for an onset or speech-begin message;
    // otherwise frames count at once.
    case kMsgStart:
      n->mode = n->beginOfSpeech ? kFeCollectOff : kFeCollectMain;
      return 1;
    case kMsgLanguageData:
      return languageData(n, reinterpret_cast<const LangData*>(data), static_cast<uint32_t>(arg));
    case kMsgLanguageReleased:
      // The priors point into the language data, so they are dropped on release. process then
      // writes nothing until new language data brings a table.
      n->priors = nullptr;
      return 1;
    // Frames in the alternating sets stay unmerged, and the next onset clears them.
    case kMsgCollectOff:
      n->mode = kFeCollectOff;
      return 1;
    case kMsgOnset:
      clearAlternates(n);
      n->mode = kFeCollectAlternating;
      return 1;
    case kMsgSpeechBegin:
      // The onset's frames were speech after all: they join the statistics.
      for (int set = 0; set < 2; ++set) {
        for (uint32_t d = 0; d < n->features; ++d) add(&n->main[d], n->alternate[set][d]);
        // The merged frames count as pending, so they reach the means and scales at a later
        // recompute, not here.
        n->pending = static_cast<uint16_t>(n->pending + n->alternateCount[set]);
      }
      clearAlternates(n);
      n->mode = kFeCollectMain;
      return 1;
    case kMsgBeginOfSpeech:
      n->beginOfSpeech = data != 0;
      n->mode = data ? kFeCollectOff : kFeCollectMain;
      return 1;
    // Keeps the learned means but cuts their weight to priorWeight: a count of 4000 drops to 100,
    // so new frames move the statistics much faster.
    case kMsgReset:
      recompute(n, n->priorWeight);
      return 1;
    case kTosMsgDestroy:
      // One call frees all the arrays, and it must come before the module itself is destroyed.
      fe_ModuleFree(m, n->main);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

// The arrays and two counters take 18 x features + 4 bytes, rounded up to a multiple of 4; the
// further 16 cover the header and status bytes. For 39 features that is 708 + 16 = 724.
uint32_t fe_NormalisationRecordBytes(uint32_t features) { return ((18 * features + 7) & ~3u) + 16; }

// Shifts the variance into [32768, 65535] while e records the shifts, then evaluates a polynomial
// for the inverse square root. Scale x 2^shift comes to about 26214 / deviation. Variance 900
// becomes 57600 with e = 24, which gives scale 27955 and shift -5.
void fe_InverseDeviation(uint32_t variance, uint16_t* scale, int16_t* shift) {
  uint64_t v = variance ? variance : 1;
  int e = 18;
  while (v >= 65536) {
    v >>= 1;
    --e;
  }
  while (v < 32768) {
    v <<= 1;
    ++e;
  }
  const int64_t x = static_cast<int64_t>(v);
  const int64_t x2 = (x * x) >> 16;
  const int64_t c = (x2 * x) >> 16;
  const int64_t cx = (c * x) >> 16;
  // p approximates 32768 / sqrt(v / 65536), falling from about 46337 at the low end of the range
  // to about 32752 at the high end.
  const int64_t p = (0x19B80000LL - 15350 * x + 25485 * x2 - 24914 * c + 13120 * cx - 2878 * ((cx * x) >> 16)) >> 12;
  int k, s;
  int64_t factor;
  // Halving the exponent for the square root leaves half a power of two when k is odd. The factor
  // absorbs it: 26214 is 0.8 in Q15, 18536 is 0.8 / sqrt(2) and 37073 is 0.8 x sqrt(2).
  if (e < 16) {
    k = 16 - e;
    s = 6 - k / 2;
    factor = (k & 1) ? 18536 : 26214;
  } else {
    k = e - 16;
    s = k / 2 + 6;
    factor = (k & 1) ? 37073 : 26214;
  }
  *scale = static_cast<uint16_t>((factor * p) >> 15);
  *shift = static_cast<int16_t>(s - 15);
}

// One standard deviation is about 51 steps, so the byte covers roughly 2.5 deviations each side of
// the mean. With scale 27955 and shift -5, a value 30 above the mean gives 838650, scaled down by
// 2^14 to 51, and the result is 178.
uint8_t fe_QuantiseFeature(int32_t x, int16_t mean, uint16_t scale, int16_t shift) {
  const int64_t t = (int64_t{x} - mean) * scale;
  const int s = shift - 9;
  // The right shift stops one bit short, so that adding 1 and halving rounds to nearest.
  const int64_t v = s >= 0 ? shr(t, -(s > 24 ? 24 : s)) : (shr(t, -s - 1) + 1) >> 1;
  // Both ends saturate: 128 steps or more above the mean give 255, and 127 or more below give 0.
  if (v >= 128) return 255;
  if (v > -127) return static_cast<uint8_t>(v + 127);
  return 0;
}

TosModule* fe_CreateNormalisation(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 2, 1, &process, &init, &message, sizeof(FeNormalisation));
}

}  // extern "C"
