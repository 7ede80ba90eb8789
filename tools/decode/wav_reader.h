#pragma once
// Reads RIFF WAVE files for the recognizer: walks the chunks to the fmt and
// data chunks (skipping any other chunk, odd sizes padded to even), and
// accepts only 16-bit PCM, mono, at the rate asked for (16000 Hz unless
// said otherwise), plain or WAVE_FORMAT_EXTENSIBLE.
// Every size in the file is checked against the bytes present; anything
// else is refused with a message that says what was found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/input_file.h"
#include "tools/decode/wav_format.h"

namespace wav {

struct ReadResult {
  bool ok = false;
  std::string error;             // when not ok: what was found and why it is refused
  std::vector<int16_t> samples;  // when ok
};

// The file's bytes, `size` of them.
ReadResult read(const uint8_t* data, size_t size, uint32_t sampleRate = kSampleRate);

// A file by name; a file that cannot be opened or read, one that is not a
// regular file and one of more than `maxBytes` bytes are refused too
// (cli::readInputFile).
ReadResult readFile(const std::string& path, uint32_t sampleRate = kSampleRate,
                    uint64_t maxBytes = cli::kDefaultMaxInputBytes);

}  // namespace wav
