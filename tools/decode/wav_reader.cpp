/*
 * Turns the bytes of a WAVE file into 16-bit samples, or into a message saying why it will not.
 * The file reader fetches the bytes and hands them to the buffer reader, which checks the RIFF
 * header and then makes one forward pass over the chunks up to the announced end. The first fmt
 * chunk is checked as soon as it is met, and the first data chunk ends the walk, so the format has
 * to come before the samples. Failures come back as a result with its error set and `ok` still
 * false; nothing is kept between calls.
 */
#include "tools/decode/wav_reader.h"

#include <cstdio>
#include <cstring>

namespace wav {

namespace {

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A chunk id as text, with bytes that are not printable shown as '?' and
// the spaces that pad it ("fmt ") left out.
std::string chunkName(const uint8_t* id) {
  // Four spaces shrink to one, so the name is never empty in a message.
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    if (id[i] >= 0x20 && id[i] < 0x7F) s[size_t(i)] = char(id[i]);
  }
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  return s;
}

ReadResult refuse(std::string why) {
  ReadResult r;
  r.error = std::move(why);
  return r;
}

std::string codeName(uint16_t code) {
  switch (code) {
    case kFormatPcm: return "PCM";
    case kFormatFloat: return "float";
    case kFormatALaw: return "A-law";
    case kFormatMuLaw: return "mu-law";
    case kFormatExtensible: return "extensible sub-format of unknown kind";
    default: {
      char text[24];
      std::snprintf(text, sizeof text, "format 0x%04X", unsigned(code));
      return text;
    }
  }
}

// "22050 Hz, 2 channels, 16-bit PCM"
std::string describe(const Format& f, uint16_t code) {
  std::string s = std::to_string(f.sampleRate) + " Hz, ";
  s += f.channels == 1 ? std::string("mono") : std::to_string(f.channels) + " channels";
  // An extensible format that leaves validBits at 0 is described by its container size instead.
  s += ", " + std::to_string(f.tag == kFormatExtensible && f.validBits ? f.validBits : f.bitsPerSample) + "-bit ";
  s += codeName(code);
  if (f.tag == kFormatExtensible && f.validBits && f.validBits != f.bitsPerSample) {
    s += " in " + std::to_string(f.bitsPerSample) + "-bit containers";
  }
  return s;
}

std::string need(uint32_t rate) { return "need 16-bit PCM mono at " + std::to_string(rate) + " Hz"; }

// Reads and checks the fmt chunk's payload; an empty message when it is the one format accepted.
std::string checkFormat(const uint8_t* p, uint32_t size, uint32_t rate) {
  if (size < 16) return "fmt chunk of " + std::to_string(size) + " bytes: too short for a format";
  Format f;
  f.tag = le16(p);
  f.channels = le16(p + 2);
  f.sampleRate = le32(p + 4);
  f.blockAlign = le16(p + 12);
  f.bitsPerSample = le16(p + 14);
  uint16_t code = f.tag;
  if (f.tag == kFormatExtensible) {
    // The 16-bit count at offset 16 covers what follows it: 18 + 22 = 40 bytes, the end of the
    // sub-format GUID.
    if (size < 40 || le16(p + 16) < 22) {
      return "extensible fmt chunk of " + std::to_string(size) + " bytes: too short for its sub-format";
    }
    f.validBits = le16(p + 18);
    // The GUID's first two bytes count as a format code only if the other fourteen match;
    // otherwise the code goes back to kFormatExtensible, which can never pass as PCM below.
    code = le16(p + 24);
    if (std::memcmp(p + 26, kGuidTail, sizeof kGuidTail) != 0) code = kFormatExtensible;
  }
  if (f.channels == 0) return "fmt chunk with no channels: " + need(rate);
  const bool wanted = code == kFormatPcm && f.channels == 1 && f.sampleRate == rate &&
                      f.bitsPerSample == 16 && (f.tag != kFormatExtensible || f.validBits == 16 || f.validBits == 0);
  if (!wanted) return describe(f, code) + ": " + need(rate);
  if (f.blockAlign != 2) return "16-bit PCM mono with a block size of " + std::to_string(f.blockAlign) + " bytes (need 2)";
  return {};
}

}  // namespace

ReadResult read(const uint8_t* data, size_t size, uint32_t sampleRate) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return refuse(size < 12 && size >= 4 && std::memcmp(data, "RIFF", 4) == 0
                      ? "cut short: " + std::to_string(size) + " bytes, no RIFF WAVE header"
                      : "not a RIFF WAVE file");
  }
  const uint32_t riffSize = le32(data + 4);
  if (riffSize < 4) return refuse("RIFF size of " + std::to_string(riffSize) + " bytes: too small for a WAVE file");
  // At least 12 bytes are present here, so the subtraction cannot wrap. Bytes beyond the announced
  // size are ignored: with a RIFF size of 36 the walk ends at byte 44, however long the buffer is.
  if (riffSize > size - 8) {
    return refuse("cut short: the RIFF header announces " + std::to_string(uint64_t(riffSize) + 8) +
                  " bytes, the file has " + std::to_string(size));
  }
  const size_t end = size_t(riffSize) + 8;

  const uint8_t* fmt = nullptr;
  uint32_t fmtSize = 0;
  size_t at = 12;
  // Skipping a pad byte can carry `at` one past `end`, which is why the test is "less than" and
  // not "not equal".
  while (at < end) {
    if (end - at < 8) return refuse("cut short: a chunk header at byte " + std::to_string(at) + " ends the file");
    const uint8_t* head = data + at;
    const uint32_t chunkSize = le32(head + 4);
    const size_t room = end - at - 8;
    // Compared with the room left, not by adding to `at`, so that a huge chunk size cannot
    // overflow the sum.
    if (chunkSize > room) {
      return refuse(chunkName(head) + " chunk of " + std::to_string(chunkSize) + " bytes runs past the end of the file (" +
                    std::to_string(room) + " bytes left)");
    }
    const uint8_t* payload = head + 8;
    // Only the first fmt chunk counts; a later one falls through and is skipped like an unknown
    // chunk.
    if (std::memcmp(head, "fmt ", 4) == 0 && !fmt) {
      fmt = payload;
      fmtSize = chunkSize;
      std::string why = checkFormat(fmt, fmtSize, sampleRate);
      if (!why.empty()) return refuse(std::move(why));
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!fmt) return refuse("data chunk before any fmt chunk");
      if (chunkSize % 2 != 0) {
        return refuse("data chunk of " + std::to_string(chunkSize) + " bytes: not a whole number of 16-bit samples");
      }
      ReadResult r;
      r.ok = true;
      // An empty data chunk is accepted and gives a good result with no samples.
      r.samples.resize(chunkSize / 2);
      for (size_t i = 0; i < r.samples.size(); ++i) r.samples[i] = int16_t(le16(payload + 2 * i));
      return r;
    }
    // The pad byte of an odd-sized chunk may be missing at the very end.
    at += 8 + size_t(chunkSize) + (chunkSize & 1);
  }
  return refuse(fmt ? "no data chunk" : "no fmt chunk");
}

ReadResult readFile(const std::string& path, uint32_t sampleRate, uint64_t maxBytes) {
  const cli::InputFile f = cli::readInputFile(path, maxBytes);
  if (!f.ok) return refuse(f.error);
  return read(f.bytes.data(), f.bytes.size(), sampleRate);
}

}  // namespace wav
