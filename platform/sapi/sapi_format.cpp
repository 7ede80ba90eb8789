/*
 * Turns a PCM stream format number into a format id and a wave format record by arithmetic on its
 * distance from the first PCM format.
 */
#include "platform/sapi/sapi_format.h"

#include "platform/com/com_taskmem.h"

HRESULT SpConvertStreamFormatEnum(SPSTREAMFORMAT format, GUID* formatId, WAVEFORMATEX** waveFormat) {
  static constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  if (!formatId || !waveFormat || format < sapi::kFirstPcmFormat || format > sapi::kLastPcmFormat) return E_INVALIDARG;
  const int32_t index = format - sapi::kFirstPcmFormat;
  auto* wfx = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!wfx) return E_OUTOFMEMORY;
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  // For SPSF_22kHz16BitMono, 22, index is 18: one channel, 16 bits, kRates[4] = 22050, 2-byte
  // frames and 44100 bytes a second.
  wfx->nChannels = uint16_t(index % 2 + 1);
  wfx->wBitsPerSample = uint16_t(index % 4 < 2 ? 8 : 16);
  wfx->nSamplesPerSec = kRates[index / 4];
  wfx->nBlockAlign = uint16_t(wfx->nChannels * wfx->wBitsPerSample / 8);
  wfx->nAvgBytesPerSec = wfx->nSamplesPerSec * wfx->nBlockAlign;
  wfx->cbSize = 0;
  *formatId = SPDFID_WaveFormatEx;
  *waveFormat = wfx;
  return S_OK;
}
