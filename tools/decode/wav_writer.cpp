/*
 * Lays out WAVE files in memory and stores byte buffers on disk. The general encoder appends
 * header, fmt chunk and data chunk to one vector, then goes back to fill in the RIFF size once the
 * length is known. The mono encoder turns samples into little-endian bytes and passes them through
 * it with the default format.
 */
#include "tools/decode/wav_writer.h"

#include <fstream>

namespace wav {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, uint16_t(v));
  put16(out, uint16_t(v >> 16));
}
void putId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

}  // namespace

std::vector<uint8_t> encode(const Format& format, const uint8_t* data, size_t bytes) {
  const bool extensible = format.tag == kFormatExtensible;
  // Bits are rounded up to whole bytes: 2 channels of 12 bits give 2 x 2 = 4.
  const uint16_t blockAlign =
      format.blockAlign ? format.blockAlign : uint16_t(format.channels * ((format.bitsPerSample + 7) / 8));
  std::vector<uint8_t> out;
  // The largest header: 12 for RIFF and WAVE, 8 + 40 for fmt, 8 for the data chunk's head.
  out.reserve(bytes + 68);
  putId(out, "RIFF");
  put32(out, 0);  // filled in below
  putId(out, "WAVE");
  putId(out, "fmt ");
  put32(out, extensible ? 40 : 16);
  put16(out, format.tag);
  put16(out, format.channels);
  put32(out, format.sampleRate);
  put32(out, format.sampleRate * blockAlign);
  put16(out, blockAlign);
  put16(out, format.bitsPerSample);
  if (extensible) {
    put16(out, 22);
    put16(out, format.validBits);
    put32(out, format.channels == 1 ? 4 : 3);  // front centre, or front left and right
    put16(out, format.subFormat);
    out.insert(out.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
  }
  putId(out, "data");
  put32(out, uint32_t(bytes));
  out.insert(out.end(), data, data + bytes);
  // The pad byte is left out of the data chunk's own size but counted in the RIFF size.
  if (bytes & 1) out.push_back(0);
  const uint32_t riffSize = uint32_t(out.size() - 8);
  out[4] = uint8_t(riffSize);
  out[5] = uint8_t(riffSize >> 8);
  out[6] = uint8_t(riffSize >> 16);
  out[7] = uint8_t(riffSize >> 24);
  return out;
}

std::vector<uint8_t> encodeMono16(const int16_t* samples, size_t count, uint32_t sampleRate) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) put16(bytes, uint16_t(samples[i]));
  Format f;
  f.sampleRate = sampleRate;
  return encode(f, bytes.data(), bytes.size());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closed before the state is tested, so that a failure to flush the last bytes is reported too.
  out.close();
  return bool(out);
}

}  // namespace wav
