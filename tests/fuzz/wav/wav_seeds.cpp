// Writes the WAV fuzzer's seed corpus: an accepted file plain and
// extensible, with an odd-sized chunk before it, and files of the formats
// that are refused.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/decode/wav_writer.h"

// Builds each file in memory from the same six samples and writes it into the folder named by the
// one argument, which is created first. Each write depends on the success of those before it, so
// the first failure skips the rest and makes the exit code 1.
int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return 1;
  const std::vector<int16_t> samples = {0, 100, -100, 32767, -32768, 7};
  std::vector<uint8_t> bytes;
  // Low byte first: -100 is 0xFF9C and goes in as 9C, FF.
  for (int16_t s : samples) bytes.insert(bytes.end(), {uint8_t(s), uint8_t(uint16_t(s) >> 8)});

  bool ok = wav::writeFile(dir + "/mono16k.wav", wav::encodeMono16(samples.data(), samples.size()));
  wav::Format extensible;
  extensible.tag = wav::kFormatExtensible;
  ok = ok && wav::writeFile(dir + "/extensible.wav", wav::encode(extensible, bytes.data(), bytes.size()));

  std::vector<uint8_t> listed = wav::encodeMono16(samples.data(), samples.size());
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 12 is just past RIFF, its size and WAVE. The chunk states 3 bytes; its fourth is the
  // padding to an even length.
  listed.insert(listed.begin() + 12, list.begin(), list.end());
  // The RIFF size leaves out the 8 bytes that lead up to its end, and is stale once the insertion
  // has added 12.
  const uint32_t riff = uint32_t(listed.size() - 8);
  for (int i = 0; i < 4; ++i) listed[4 + size_t(i)] = uint8_t(riff >> (8 * i));
  ok = ok && wav::writeFile(dir + "/list-chunk.wav", listed);

  wav::Format stereo;
  stereo.channels = 2;
  stereo.sampleRate = 22050;
  ok = ok && wav::writeFile(dir + "/stereo22k.wav", wav::encode(stereo, bytes.data(), bytes.size()));
  wav::Format byte;
  byte.bitsPerSample = 8;
  // Five one-byte samples give data of an odd length.
  ok = ok && wav::writeFile(dir + "/8bit.wav", wav::encode(byte, bytes.data(), 5));
  wav::Format real;
  real.tag = wav::kFormatFloat;
  real.bitsPerSample = 32;
  ok = ok && wav::writeFile(dir + "/float.wav", wav::encode(real, bytes.data(), 8));
  return ok ? 0 : 1;
}
