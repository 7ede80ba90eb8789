#pragma once
// Audio formats: the wave format record, the format ids of a stream, and
// the stream formats an engine names (the recognizer asks for 16-bit mono
// at its language's rate, the voice answers the one of its voice) with the
// helper that turns one into a format id and a wave format.
#include <cstdint>

#include "platform/com/com_types.h"

struct WAVEFORMATEX {
  uint16_t wFormatTag;  // WAVE_FORMAT_PCM
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;  // bytes per sample frame
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // bytes of format data after the record: 0 for PCM
};

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The stream carries wave audio described by a WAVEFORMATEX.
inline constexpr GUID SPDFID_WaveFormatEx = com::guid("{ABAD9493-7013-4D43-92D4-61E6543B50BB}");

// PCM formats are numbered from 4 by rate (8000, 11025, 12000, 16000,
// 22050, 24000, 32000, 44100, 48000 Hz), four to a rate: 8-bit mono, 8-bit
// stereo, 16-bit mono, 16-bit stereo.
enum SPSTREAMFORMAT : int32_t {
  SPSF_Default = -1,
  SPSF_NoAssignedFormat = 0,
  SPSF_8kHz16BitMono = 6,
  SPSF_11kHz16BitMono = 10,
  SPSF_16kHz16BitMono = 18,
  SPSF_22kHz16BitMono = 22,
};

namespace sapi {
inline constexpr int32_t kFirstPcmFormat = 4;
inline constexpr int32_t kLastPcmFormat = 39;
}  // namespace sapi

// The format id (SPDFID_WaveFormatEx) and wave format of a PCM stream
// format; the wave format is task memory that the caller frees with
// CoTaskMemFree. E_INVALIDARG for a format that is not PCM or a null out
// pointer (nothing is written then); E_OUTOFMEMORY when the record cannot
// be allocated.
HRESULT SpConvertStreamFormatEnum(SPSTREAMFORMAT format, GUID* formatId, WAVEFORMATEX** waveFormat);
