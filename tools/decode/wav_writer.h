#pragma once
// Writes RIFF WAVE files: a fmt chunk (16 bytes, or 40 for
// WAVE_FORMAT_EXTENSIBLE) and a data chunk, padded to an even size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/decode/wav_format.h"

namespace wav {

// A file of the given format over sample bytes already laid out for it.
std::vector<uint8_t> encode(const Format& format, const uint8_t* data, size_t bytes);

// A 16-bit PCM mono file.
std::vector<uint8_t> encodeMono16(const int16_t* samples, size_t count, uint32_t sampleRate = kSampleRate);

// Writes bytes to a file; false when it cannot be written whole.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace wav
