#pragma once
// The audio format an engine answers (its input format for a recognizer,
// its output format for a voice): the hosts take 16-bit PCM mono only.
#include <string>

#include "platform/sapi/sapi_format.h"

namespace sapi::host {

// Takes the engine's answer (`hr`, the format id and the wave format in
// task memory, which this frees): S_OK with the format in *out, or the
// failure with `why` saying "<who> names no <what> format (0x...)" or
// "<who> <does> audio other than 16-bit PCM mono".
HRESULT takePcmFormat(HRESULT hr, const GUID& formatId, WAVEFORMATEX* format, WAVEFORMATEX* out,
                      const std::string& who, const std::string& what, const std::string& does, std::string* why);

}  // namespace sapi::host
