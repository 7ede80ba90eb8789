// The spectrum module: normalise, FFT, add comfort noise, power spectrum,
// total and band energy, scale the powers to a fixed number of bits, level.
#include "recognizer/frontend/power/fe_power.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_logsum.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

using namespace fefix;

namespace {

enum : uint8_t {
  kMsgGetLevel = 1,
  kMsgStart = 2,
  kMsgFlush = 3,
  kMsgRestore = 4,
  kMsgSave = 5,
  kMsgLanguageData = 6,
};

constexpr int16_t kInputExponent = -15;  // the windowed frame's i32 values are Q15 products
constexpr int32_t kLevelScale = 27795;   // Q9 natural-log units to hundredths of a dB, in Q15
// Both parts are squared and summed in powers(); at this size the sum stays within 2^29.
constexpr uint32_t kFoldLimit = 16383;   // largest bin magnitude after adding noise

FeSpectrum* self(TosModule* m) { return reinterpret_cast<FeSpectrum*>(m); }
uint32_t half(const FeSpectrum* s) { return s->fftLength / 2u; }

// Save and restore copy this struct as a block, so its layout must be the same on both sides.
// Without noise the record carries none of it.
struct Saved {
  uint32_t generator;
  int32_t maxLogEnergy;
};

// Clearing the pointers lets this run again, from a new language or from destroy, without freeing
// the same block twice.
void freeNoise(FeSpectrum* s) {
  for (int16_t*& n : s->noise) {
    fe_ModuleFree(&s->module, n);
    n = nullptr;
  }
  fe_ModuleFree(&s->module, s->gains);
  fe_ModuleFree(&s->module, s->noisy);
  s->gains = nullptr;
  s->noisy = nullptr;
}

int init(TosModule* m) {
  FeSpectrum* s = self(m);
  const TosContext* c = &m->context;
  s->bandFirst = static_cast<uint16_t>(tos_GetParam(c, 1, 0));
  s->bandLast = static_cast<uint16_t>(tos_GetParam(c, 2, 126));
  s->fftLength = static_cast<uint16_t>(tos_GetParam(c, 3, 512));
  s->floor = tos_GetParam(c, 4, 0);
  // How far the floor can be shifted left and still fit a positive 32-bit value; powers() uses it
  // when the frame's exponent is negative.
  s->floorHeadroom = 30 - fefix::bitLength(s->floor);
  s->powerBits = static_cast<uint16_t>(tos_GetParam(c, 5, 30));
  s->twoOutputs = tos_GetParam(c, 6, 1) != 0;
  s->levelReference = tos_GetParam(c, 7, 0);
  s->noiseOffset = tos_GetParam(c, 8, 0);
  s->noiseShape = static_cast<const uint16_t*>(tos_GetParamPtr(c, 9, nullptr));
  s->noiseLevelSummed = tos_GetParam(c, 10, 0);
  s->noiseLevelUniform = tos_GetParam(c, 11, 0);
  s->maxAfterReset = tos_GetParam(c, 12, 0);
  s->maxAtStart = tos_GetParam(c, 13, 0);
  // Only the 256-point transform exists; the band must lie in its bins.
  if (s->fftLength != kFeFftPoints || s->bandFirst > s->bandLast || s->bandLast >= half(s) || s->floor < 0 ||
      s->powerBits == 0 || s->powerBits > 32) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  s->generator = kFeGeneratorSeed;
  s->noiseMode = kFeNoiseNone;
  // The lowest value lets the first frame's total replace it, unless a start or restore message
  // sets another one before.
  s->maxLogEnergy = INT32_MIN;
  s->peakLevel = s->latchedLevel = kFeLevelFloor;
  // One exponent word, N/2 powers and the zero word that powers() writes after them.
  const uint16_t spectrumBytes = static_cast<uint16_t>(4u * (half(s) + 2));
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(4u * s->fftLength);
  m->outputs[0].out.frameBytes = s->twoOutputs ? 4 : spectrumBytes;
  if (s->twoOutputs) m->outputs[1].out.frameBytes = spectrumBytes;
  return 0;
}

// Replaces the buffers of the previous language. Any failure leaves the mode at none with the
// buffers released, so process() goes on without noise. The gains are not set here: a start
// message has to run computeGains() before noise is added.
int setUpNoise(FeSpectrum* s, const LangData* ld) {
  freeNoise(s);
  const uint32_t option = ld ? ld->slots.value220(ld) : 0;
  s->noiseMode = option == kFeNoiseUniform || option == kFeNoiseSummed ? static_cast<uint16_t>(option) : uint16_t{kFeNoiseNone};
  if (s->noiseMode == kFeNoiseNone) return 1;
  if (!s->noiseShape) {
    s->noiseMode = kFeNoiseNone;
    tos_SetError(&s->module.context, kTosErrorMissingTable);
    return 0;
  }
  const size_t n = half(s);
  s->noise[0] = static_cast<int16_t*>(fe_ModuleAlloc(&s->module, n * sizeof(int16_t)));
  if (s->noiseMode == kFeNoiseSummed) s->noise[1] = static_cast<int16_t*>(fe_ModuleAlloc(&s->module, n * sizeof(int16_t)));
  s->gains = static_cast<uint16_t*>(fe_ModuleAlloc(&s->module, n * sizeof(uint16_t)));
  // Two wide values per bin, real and imaginary, kept until the shift common to all bins is known.
  s->noisy = static_cast<int64_t*>(fe_ModuleAlloc(&s->module, 2 * n * sizeof(int64_t)));
  if (!s->noise[0] || (s->noiseMode == kFeNoiseSummed && !s->noise[1]) || !s->gains || !s->noisy) {
    freeNoise(s);
    s->noiseMode = kFeNoiseNone;
    return 0;
  }
  return 1;
}

// The gains follow the loudest frame of the previous utterance.
void computeGains(FeSpectrum* s) {
  if (s->noiseMode == kFeNoiseNone) return;
  const int32_t level = s->noiseMode == kFeNoiseUniform ? s->noiseLevelUniform : s->noiseLevelSummed;
  // Halving a log energy gives the log of an amplitude, which is what scales the noise on the
  // bins. The difference is taken in 64 bits so that it cannot overflow before the halving.
  const int32_t x = wrap32((int64_t{s->maxLogEnergy} - level - s->noiseOffset) / 2);
  int16_t e = 0;
  const uint32_t mantissa = fefix_Exp(x, &e);
  for (uint32_t k = 0; k < half(s); ++k)
    s->gains[k] = static_cast<uint16_t>((uint32_t{s->noiseShape[k]} * (mantissa >> 15) + 32768u) >> 16);
  s->gainExponent = e;
}

// Draws lie in -8192..8191, so the sum of four lies in -32768..32764 and just fits 16 bits. The
// sum gathers around zero where a single draw is evenly spread. The generator moves on with each
// draw, so the order of the calls fixes the noise.
void fillNoise(FeSpectrum* s, int16_t* buffer) {
  for (uint32_t k = 0; k < half(s); ++k) {
    if (s->noiseMode == kFeNoiseSummed) {
      int32_t sum = 0;
      for (int i = 0; i < 4; ++i) sum += fe_NextNoise(&s->generator);
      buffer[k] = to16(sum);
    } else {
      buffer[k] = fe_NextNoise(&s->generator);
    }
  }
}

// (noise x gain) >> shift; shifts outside 0..31 keep only the sign.
int64_t scaledNoise(int32_t noise, uint16_t gain, int shift) {
  const int64_t product = mul64(noise, gain);
  // The product of a 16-bit noise value and a gain stays below 2^31 in size, so for shifts above
  // 31 this equals what an arithmetic shift would leave. Inside the range negative products round
  // down: -300 >> 4 is -19.
  if (shift < 0 || shift > 31) return product < 0 ? -1 : 0;
  return product >> shift;
}

void addNoise(FeSpectrum* s, int16_t* exponent) {
  fillNoise(s, s->noise[0]);
  if (s->noiseMode == kFeNoiseSummed) fillNoise(s, s->noise[1]);
  // Uniform mode has a single buffer, so the real and imaginary parts of a bin get the same noise
  // value.
  const int16_t* second = s->noiseMode == kFeNoiseSummed ? s->noise[1] : s->noise[0];
  // The gains have an exponent of their own; the difference brings the noise to the scale of the
  // bins before the two are added.
  const int shift = *exponent - s->gainExponent;
  uint64_t largest = 0;
  for (uint32_t k = 0; k < half(s); ++k) {
    const int64_t re = s->bins[k].re + scaledNoise(s->noise[0][k], s->gains[k], shift);
    const int64_t im = s->bins[k].im + scaledNoise(second[k], s->gains[k], shift);
    s->noisy[2 * k] = re;
    s->noisy[2 * k + 1] = im;
    for (int64_t v : {re, im}) {
      const uint64_t mag = static_cast<uint64_t>(v < 0 ? -v : v);
      if (mag > largest) largest = mag;
    }
  }
  // One shift serves all bins, so a single exponent still describes the frame. A largest value of
  // 40000 needs two steps, to 10000, and the exponent rises by 2. Negative values round down, so
  // -32767 >> 1 gives -16384, which still fits 16 bits.
  int down = 0;
  while ((largest >> down) > kFoldLimit) ++down;
  *exponent = wrap16(int32_t{*exponent} + down);
  for (uint32_t k = 0; k < half(s); ++k) {
    s->bins[k].re = to16(static_cast<int32_t>(s->noisy[2 * k] >> down));
    s->bins[k].im = to16(static_cast<int32_t>(s->noisy[2 * k + 1] >> down));
  }
}

struct Energies {
  uint32_t total;
  int32_t totalExponent;
  int32_t band;
  int32_t bandExponent;
};

// Powers into the frame's words 1..N/2 (and the 0 word after them); the
// total and band energies with their exponents.
Energies powers(const FeSpectrum* s, uint32_t* p, int32_t e, uint32_t* largest) {
  Energies en{0, e, 0, e};
  *largest = 0;
  // The total is kept below 2^31. When a term would pass that, the sum is halved and this and
  // later terms are shifted one bit further; the shift is added to the exponent at the end.
  int totalShift = 0;
  for (uint32_t k = 0; k < half(s); ++k) {
    const FeComplex16 b = s->bins[k];
    // Added as unsigned: two parts of -32768 give exactly 2^31, which a signed 32-bit sum cannot
    // hold.
    p[k] = static_cast<uint32_t>(mul16(b.re, b.re)) + static_cast<uint32_t>(mul16(b.im, b.im));
    if (p[k] > *largest) *largest = p[k];
    uint32_t term = shrU(p[k], totalShift);
    while (uint64_t{en.total} + term >= 0x80000000u) {
      en.total >>= 1;
      term = shrU(p[k], ++totalShift);
    }
    en.total += term;
  }
  // scalePowers() runs over this word too, and zero stays zero there for either direction of
  // shift.
  p[half(s)] = 0;
  en.totalExponent = e + totalShift;
  int x = 0;
  // The band sum starts from the floor, which is given at exponent 0 and must be moved to the
  // frame's exponent. A negative exponent means a left shift, limited by the headroom; what is
  // left over becomes a right shift x of the powers. With e = -20 and a headroom of 12 the floor
  // goes up 12, the powers go down 8 and the sum has exponent -12.
  if (e >= 0) {
    en.band = static_cast<int32_t>(shrU(static_cast<uint32_t>(s->floor), e));
  } else {
    int up = -e;
    if (up > 31) up = 31;
    if (up > s->floorHeadroom) up = s->floorHeadroom;
    en.band = static_cast<int32_t>(shlU(static_cast<uint32_t>(s->floor), up));
    x = -e - up;
  }
  // Both ends belong to the band; init() has made sure that bandLast is a bin. The sum is halved
  // as for the total, but here it must fit a signed value.
  for (uint32_t k = s->bandFirst; k <= s->bandLast; ++k) {
    uint32_t term = shrU(p[k], x);
    while (uint64_t(uint32_t(en.band)) + term > uint64_t{INT32_MAX}) {
      en.band >>= 1;
      term = shrU(p[k], ++x);
    }
    en.band += static_cast<int32_t>(term);
  }
  en.bandExponent = e + x;
  return en;
}

// Scales the powers so the largest has powerBits bits; answers the new exponent.
int32_t scalePowers(const FeSpectrum* s, uint32_t* p, uint32_t largest, int32_t e) {
  const int m = fefix::bitLength(static_cast<int32_t>(largest)) + 1;
  const int bits = s->powerBits;
  // Shifting the powers up lowers the exponent by the same amount, so power times 2^exponent is
  // unchanged: m = 20 and bits = 30 give a shift of 10 and an exponent 10 lower.
  if (m < bits) {
    for (uint32_t k = 0; k <= half(s); ++k) p[k] = shlU(p[k], bits - m);
    return e - (bits - m);
  }
  if (m > bits) {
    const int down = m - bits;
    // Half of the last kept bit, so that the shift rounds: with down = 3, 21 becomes (21 + 4) >> 3
    // = 3. The mask turns it to 0 from down = 17 on, where the powers are simply cut off.
    const uint32_t rounding = (uint32_t{1} << (down - 1)) & 0xFFFFu;
    for (uint32_t k = 0; k <= half(s); ++k) p[k] = static_cast<uint32_t>((uint64_t{p[k]} + rounding) >> down);
    return e + down;
  }
  return e;
}

int32_t bandLogEnergy(int32_t band, int32_t exponent) {
  if (band <= 0) return fefix_Log(0, exponent + 31);
  // The band is moved up towards bit 30 to give the logarithm a full mantissa, and the exponent
  // passed on takes the shift back out. The 31 accounts for reading the mantissa as a Q31
  // fraction.
  const int up = 30 - fefix::bitLength(band);
  return fefix_Log(static_cast<uint32_t>(band) << up, exponent - up + 31);
}

void process(TosModule* m, void** inputs, unsigned) {
  FeSpectrum* s = self(m);
  if (!inputs[0]) return;
  // With two outputs the band energy goes to queue 0 and the spectrum to queue 1; with one, the
  // spectrum takes queue 0.
  TosQueue* spectrumQueue = m->outputs[s->twoOutputs ? 1 : 0].queue;
  auto* frame = static_cast<uint32_t*>(tos_QueueGetWriteFrame(spectrumQueue));
  int32_t* energyOut = nullptr;
  if (frame && s->twoOutputs) energyOut = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  // Both write frames are fetched before the module's state is touched, so a frame given up here
  // leaves the noise generator, the maximum and the levels as they were.
  if (!frame || (s->twoOutputs && !energyOut) || m->context.system->outOfMemory) return;

  int16_t exponent = kInputExponent;
  std::memset(s->samples, 0, sizeof s->samples);
  fefix_BlockNormalize(static_cast<const int32_t*>(inputs[0]), s->samples, &exponent, s->fftLength);
  if (std::all_of(std::begin(s->samples), std::end(s->samples), [](int16_t v) { return v == 0; })) {
    // A silent frame (the normalisation set the exponent to 0): no
    // transform, so its band energy is the floor at exponent 0.
    std::memset(s->bins, 0, sizeof s->bins);
  } else {
    std::memcpy(s->packed, s->samples, sizeof s->packed);
    fe_Fft(s->packed, s->bins, &exponent);
  }
  // Silent frames come through here as well; their zeroed bins then hold the noise alone.
  if (s->noiseMode != kFeNoiseNone) addNoise(s, &exponent);

  uint32_t largest = 0;
  uint32_t* p = frame + 1;
  // Squaring the bins doubles their exponent. The energies have to be taken before scalePowers()
  // changes the powers in place.
  const Energies en = powers(s, p, 2 * int32_t{exponent}, &largest);
  const int32_t totalLog = fefix_LogScaled(en.total, en.totalExponent);
  // The loudest total so far, which computeGains() reads at the next start message.
  if (totalLog > s->maxLogEnergy) s->maxLogEnergy = totalLog;
  const int32_t e = scalePowers(s, p, largest, 2 * int32_t{exponent});
  // The exponent sits in the low 16 bits with the upper half zero: -20 is stored as 65516, and a
  // reader has to take it back as a signed 16-bit value.
  frame[0] = static_cast<uint16_t>(wrap16(e));

  const int32_t logEnergy = bandLogEnergy(en.band, en.bandExponent);
  const int16_t level = fe_LevelOf(logEnergy, s->levelReference);
  if (level > s->peakLevel) s->peakLevel = level;
  // The latched copy is what the level query returns. It survives the reset of the peak, so asking
  // again before another frame gives the same level.
  s->latchedLevel = s->peakLevel;
  if (energyOut) *energyOut = logEnergy;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeSpectrum* s = self(m);
  switch (msg) {
    case kMsgGetLevel:
      // The argument carries the address for the result. Without one the query still starts a new
      // peak.
      if (data) *reinterpret_cast<int16_t*>(data) = s->latchedLevel;
      s->peakLevel = kFeLevelFloor;
      return 1;
    case kMsgStart:
      s->latchedLevel = kFeLevelFloor;
      // Must come before maxLogEnergy is overwritten below, since the gains are worked out from
      // the value reached up to now.
      computeGains(s);
      s->peakLevel = kFeLevelFloor;
      s->maxLogEnergy = s->maxAtStart;
      return 1;
    case kMsgFlush:
      return 1;
    case kMsgRestore: {
      // Without a record this is a plain reset. Only uniform mode goes back to the seed; summed
      // mode carries on with its sequence.
      if (!data) {
        s->maxLogEnergy = s->maxAfterReset;
        if (s->noiseMode == kFeNoiseUniform) s->generator = kFeGeneratorSeed;
        return 1;
      }
      Saved saved{};
      const uint32_t bytes = s->noiseMode == kFeNoiseNone ? 0 : sizeof saved;
      // A record that cannot be read returns 0 before the generator or the maximum is changed.
      if (!fe_ReadModuleRecord(m, data, arg, kFeSpectrumTag, &saved, bytes)) return 0;
      if (bytes) {
        s->generator = saved.generator;
        s->maxLogEnergy = saved.maxLogEnergy;
      }
      return 1;
    }
    case kMsgSave: {
      const Saved saved{s->generator, s->maxLogEnergy};
      return fe_SaveModuleRecord(m, data, arg, kFeSpectrumTag, &saved,
                                 s->noiseMode == kFeNoiseNone ? 0 : sizeof saved);
    }
    case kMsgLanguageData:
      return setUpNoise(s, reinterpret_cast<const LangData*>(data));
    case kTosMsgDestroy:
      // The buffers are released through the module, so this has to happen before the module
      // itself is destroyed.
      freeNoise(s);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

// Steps the generator modulo 2^32 and returns its top 14 bits as a signed number. The low bits of
// such a generator repeat after short periods, so they are dropped.
int16_t fe_NextNoise(uint32_t* generator) {
  *generator = *generator * 1664525u + 1013904223u;
  return static_cast<int16_t>(static_cast<int32_t>(*generator) >> 18);
}

int16_t fe_LevelOf(int32_t logEnergy, int32_t reference) {
  // A difference of one natural-log unit, 2^25, becomes 512 after the first shift and 512 * 27795
  // >> 15 = 434, that is 4.34 dB. The 64-bit arithmetic keeps the difference and the product from
  // overflowing.
  const int64_t level = ((int64_t{logEnergy} - reference) >> 16) * kLevelScale >> 15;
  return static_cast<int16_t>(level > kFeLevelCeiling ? int64_t{kFeLevelCeiling} : level < kFeLevelFloor ? int64_t{kFeLevelFloor} : level);
}

TosModule* fe_CreateSpectrum(TosSystem* system, uint8_t id) {
  const TosContext context{system, id};
  // The number of outputs is needed before init() can run, so parameter 6 is read here too, with
  // the same default of 1; the two reads must agree, or init() would set up an output that was not
  // created.
  const uint8_t outputs = tos_GetParam(&context, 6, 1) ? 2 : 1;
  return tos_ModuleCreate(system, id, 1, outputs, &process, &init, &message, sizeof(FeSpectrum));
}

}  // extern "C"
