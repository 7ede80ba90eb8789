/*
 * Settles an engine's format answer in one place: the wave format is copied out, its task memory
 * released, and then a failed answer and unsuitable audio get separate reasons.
 */
#include "platform/sapi/host/pcm_format.h"

#include "platform/com/com_taskmem.h"
#include "platform/sapi/host/hresult_text.h"
#include "platform/sapi/sapi_types.h"

namespace sapi::host {

HRESULT takePcmFormat(HRESULT hr, const GUID& formatId, WAVEFORMATEX* format, WAVEFORMATEX* out,
                      const std::string& who, const std::string& what, const std::string& does, std::string* why) {
  if (SUCCEEDED(hr)) {
    if (!format) {
      hr = E_POINTER;
    } else {
      *out = *format;
    }
  }
  // Freed ahead of both failure returns, so no path leaks the block; a null format is allowed
  // here.
  CoTaskMemFree(format);
  if (FAILED(hr)) {
    *why = who + " names no " + what + " format (" + hresultText(hr) + ")";
    return hr;
  }
  if (!(formatId == SPDFID_WaveFormatEx) || out->wFormatTag != WAVE_FORMAT_PCM || out->nChannels != 1 ||
      out->wBitsPerSample != 16 || out->nSamplesPerSec == 0) {
    *why = who + " " + does + " audio other than 16-bit PCM mono";
    return SPERR_UNSUPPORTED_FORMAT;
  }
  return S_OK;
}

}  // namespace sapi::host
