// The built-in parameter set of 16 kHz language data: the integer rows of
// modules 1-18 (sorted by module id, each module's rows in table order) and
// the rows that point at read-only tables. Module 5's parameter 50 has no
// reader.
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/signal/fe_signal_monitor.h"

namespace {

constexpr TosParamRow row(uint8_t module, uint16_t id, int32_t value) { return TosParamRow{module, 0, id, value}; }

constexpr TosParamRow kPrimary16k[] = {
    row(1, 1, 192), row(1, 2, 1), row(1, 4, 80000),
    row(2, 1, 192), row(2, 2, 400), row(2, 3, 256),
    row(3, 3, 256), row(3, 4, 40000), row(3, 6, 0), row(3, 5, 24), row(3, 1, 0), row(3, 2, 126),
    row(3, 7, 895903334), row(3, 8, 355404901), row(3, 10, 1455843604), row(3, 11, 1410074128),
    row(3, 12, 739193390), row(3, 13, 646160750),
    row(4, 4, 4), row(4, 9, 4), row(4, 14, 4), row(4, 19, 4), row(4, 1, 129), row(4, 2, 34), row(4, 3, 1),
    row(5, 22, 16000), row(5, 23, 192), row(5, 1, 34), row(5, 2, 1), row(5, 3, 1), row(5, 4, 5), row(5, 5, 5),
    row(5, 50, 4), row(5, 6, 1), row(5, 7, 231785790), row(5, 8, -100507809), row(5, 9, 8494551),
    row(5, 10, 13626990), row(5, 11, -13417262), row(5, 12, -37217430), row(5, 13, 147062619),
    row(5, 14, -77249649), row(5, 17, 3), row(5, 20, 702748509), row(5, 21, 92714316), row(5, 24, 1),
    row(5, 25, 34),
    row(6, 1, 895903334), row(6, 5, 82338470), row(6, 6, 1), row(6, 8, 6),
    row(7, 1, 9),
    row(8, 1, 16000), row(8, 2, 192), row(8, 4, 895903334), row(8, 10, 150), row(8, 12, 16380),
    row(8, 13, 36885150), row(8, 14, 309074572), row(8, 15, 4), row(8, 17, 6), row(8, 18, 12), row(8, 19, 40),
    row(8, 20, 112), row(8, 21, 46357161), row(8, 23, 20), row(8, 5, 10), row(8, 6, 30),
    row(9, 1, 34), row(9, 2, 12), row(9, 3, 1), row(9, 5, 15),
    row(10, 1, 13),
    row(11, 1, 13),
    row(12, 7, 77261935),
    row(13, 1, 39), row(13, 2, 24),
    row(14, 1, 16009533), row(14, 2, 0),
    row(15, 1, 192), row(15, 2, 1), row(15, 3, 1),
    row(16, 1, 192), row(16, 2, 2), row(16, 3, 88), row(16, 4, 16), row(16, 5, 115), row(16, 6, 10000),
    row(16, 9, 10), row(16, 10, -40398624), row(16, 11, 171), row(16, 12, 16), row(16, 7, 27853), row(16, 8, 15),
    row(17, 1, 10), row(17, 2, 7), row(17, 5, 8000), row(17, 3, 16384),
    row(18, 101, 24), row(18, 102, 12), row(18, 104, 39), row(18, 103, 39),
    row(kTosEndOfTable, 0, 0),
};

// The high-pass section of the signal monitor (coefficients in Q12).
constexpr FeFilterSection kHighPass16k[] = {{3565, -7130, 3565, 7061, -3103, 12, 0, 2048}};

constexpr TosPtrParamRow ptr(uint8_t module, uint16_t id, const void* value) {
  return TosPtrParamRow{module, 0, id, value};
}

// The noise module's channel groups: end channels and offsets (Q25).
constexpr uint16_t kNoiseGroupEnds16k[] = {15, 24, 34};
constexpr int32_t kNoiseGroupOffsets16k[] = {90884558, 73755737, 77288139};
// The end-pointer's initial parameter block: BOSEnable,
// FxTrailingSilenceDetectionMode, MinTrailingSilenceFx, Sensitivity,
// MinSpeech, AbsoluteThreshold, MaxJumpBack.
constexpr int32_t kEndPointerBlock16k[] = {0, 0, 700, 50, 60, -6000, 150};
// The end-pointer's decimation filter taps.
constexpr int16_t kDecimationTaps16k[] = {-18, 47, -98, 191, -389, 1288};
// The pitch candidates' unvoiced cost by energy class.
constexpr uint16_t kUnvoicedCost16k[] = {42598, 39322, 36045, 32768, 29491, 29491, 26214};

// The filterbank's four sets (weights, shifts, first bins, bin counts) are at
// ids 5-8, 10-13, 15-18 and 20-23.
const TosPtrParamRow kSecondary16k[] = {
    ptr(1, 3, kHighPass16k),
    ptr(2, 4, fe_HammingWindow400),
    ptr(3, 9, fe_NoiseShape128),
    ptr(4, 5, fe_Filterbank16k[0].weights), ptr(4, 6, fe_Filterbank16k[0].shifts),
    ptr(4, 7, fe_Filterbank16k[0].firstBins), ptr(4, 8, fe_Filterbank16k[0].binCounts),
    ptr(4, 10, fe_Filterbank16k[1].weights), ptr(4, 11, fe_Filterbank16k[1].shifts),
    ptr(4, 12, fe_Filterbank16k[1].firstBins), ptr(4, 13, fe_Filterbank16k[1].binCounts),
    ptr(4, 15, fe_Filterbank16k[2].weights), ptr(4, 16, fe_Filterbank16k[2].shifts),
    ptr(4, 17, fe_Filterbank16k[2].firstBins), ptr(4, 18, fe_Filterbank16k[2].binCounts),
    ptr(4, 20, fe_Filterbank16k[3].weights), ptr(4, 21, fe_Filterbank16k[3].shifts),
    ptr(4, 22, fe_Filterbank16k[3].firstBins), ptr(4, 23, fe_Filterbank16k[3].binCounts),
    ptr(5, 15, fe_NoiseStartWeightOld), ptr(5, 16, fe_NoiseStartWeightNew),
    ptr(5, 18, kNoiseGroupEnds16k), ptr(5, 19, kNoiseGroupOffsets16k),
    ptr(8, 3, kEndPointerBlock16k), ptr(8, 16, kDecimationTaps16k),
    ptr(9, 4, fe_CosineTable35),
    ptr(16, 13, kUnvoicedCost16k),
    ptr(17, 4, fe_LagRatioCost),
    ptr(kTosEndOfTable, 0, nullptr),
};

}  // namespace

extern "C" {

QxResult fe_GetParamSet(uint32_t rateCode, const TosParamRow** primary, const TosPtrParamRow** secondary) {
  if (rateCode != 16) return kFeErrorNoParamSet;
  *primary = kPrimary16k;
  *secondary = kSecondary16k;
  return 0;
}

void fe_ReleaseParamSet(uint32_t) {}

}  // extern "C"
