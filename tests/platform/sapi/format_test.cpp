// The stream-format helper: the wave format of each PCM stream format.
#include <gtest/gtest.h>

#include "platform/com/com_taskmem.h"
#include "platform/sapi/sapi_format.h"

namespace {

// Converts four 16-bit mono formats and one stereo format, compares the wave format's fields with
// the known rate and sample size, frees each answer with CoTaskMemFree, and then tries numbers
// that must be refused.
TEST(StreamFormat, GivesTheWaveFormatOfEachPcmFormat) {
  struct Case {
    SPSTREAMFORMAT format;
    uint32_t rate;
  };
  for (const Case& c : {Case{SPSF_8kHz16BitMono, 8000}, Case{SPSF_11kHz16BitMono, 11025},
                        Case{SPSF_16kHz16BitMono, 16000}, Case{SPSF_22kHz16BitMono, 22050}}) {
    GUID id{};
    WAVEFORMATEX* wfx = nullptr;
    ASSERT_EQ(SpConvertStreamFormatEnum(c.format, &id, &wfx), S_OK);
    EXPECT_EQ(id, SPDFID_WaveFormatEx);
    EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wfx->nChannels, 1);
    EXPECT_EQ(wfx->wBitsPerSample, 16);
    EXPECT_EQ(wfx->nSamplesPerSec, c.rate);
    EXPECT_EQ(wfx->nBlockAlign, 2);
    // Both figures follow from the sample: one channel of 16 bits is a block of 2 bytes, so 22050
    // Hz gives 44100 bytes a second.
    EXPECT_EQ(wfx->nAvgBytesPerSec, 2 * c.rate);
    CoTaskMemFree(wfx);
  }
  GUID id{};
  WAVEFORMATEX* wfx = nullptr;
  ASSERT_EQ(SpConvertStreamFormatEnum(SPSTREAMFORMAT(39), &id, &wfx), S_OK);
  EXPECT_EQ(wfx->nChannels, 2);
  EXPECT_EQ(wfx->nSamplesPerSec, 48000u);
  CoTaskMemFree(wfx);
  for (int bad : {-1, 0, 3, 40}) EXPECT_EQ(SpConvertStreamFormatEnum(SPSTREAMFORMAT(bad), &id, &wfx), E_INVALIDARG);
}

}  // namespace
