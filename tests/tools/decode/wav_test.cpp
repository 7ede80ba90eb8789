// The WAV reader over files written by the project's writer and then
// broken in one way each: every refusal says what was found.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/decode/wav_reader.h"
#include "tools/decode/wav_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Zero, both signs and both ends of the 16-bit range, so that a slip in sign or byte order shows.
// Seven samples are 14 bytes of data.
const std::vector<int16_t> kSamples = {0, 1, -1, 32767, -32768, 1234, -4321};

// 58 bytes: a 44-byte header and 14 bytes of samples. The byte positions patched in the cases
// below (RIFF size at 4, data size at 40) rely on this layout.
Bytes good() { return wav::encodeMono16(kSamples.data(), kSamples.size()); }

// The default of 8 data bytes is a whole number of blocks for the mono and stereo formats used
// here, so the format is what gets refused and not the length of the data.
Bytes withFormat(wav::Format f, size_t dataBytes = 8) {
  const Bytes data(dataBytes, 0x11);
  return wav::encode(f, data.data(), data.size());
}

// Overwrites four bytes in place, lowest first as RIFF stores its sizes; b must already reach to
// at + 4.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The good file cut to n bytes, its RIFF size saying so.
Bytes cutWithRiffSize(size_t n) {
  // The RIFF size leaves out its own 8-byte header, so n must be at least 8. With that size
  // corrected the reader cannot stop at the announced length and has to notice what is missing
  // inside: 36 bytes end right after the fmt chunk, 40 bytes end after the four letters of the
  // data chunk's name.
  Bytes b = good();
  b.resize(n);
  put32(b, 4, uint32_t(n - 8));
  return b;
}

// A chunk inserted before the fmt chunk (at byte 12), RIFF size kept right.
Bytes withChunkFirst(const char* id, const Bytes& payload, bool pad = true) {
  Bytes b = good();
  Bytes chunk(id, id + 4);
  // The size field counts the payload alone, not the pad byte that RIFF puts after an odd one: a
  // payload of 5 bytes says 5 and takes up 6.
  for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(payload.size() >> (8 * i)));
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  if (pad && payload.size() % 2) chunk.push_back(0);
  // The new chunk has its name at byte 12, its size at 16 and its payload at 20, and everything
  // from the good fmt chunk on moves back by the chunk's length.
  b.insert(b.begin() + 12, chunk.begin(), chunk.end());
  put32(b, 4, uint32_t(b.size() - 8));
  return b;
}

TEST(WavReader, ReadsWhatTheWriterWrites) {
  // The 5-byte LIST chunk is read past correctly only if its pad byte is skipped too, and the junk
  // chunk has no payload at all. The last file holds the same samples under the extensible tag,
  // which must be taken as plain PCM.
  for (const Bytes& file : {good(), withChunkFirst("LIST", Bytes(5, 'x')), withChunkFirst("junk", {}),
                            [] {
                              wav::Format f;
                              f.tag = wav::kFormatExtensible;
                              std::vector<uint8_t> d;
                              // Low byte first; the sample is made unsigned before the shift so
                              // that a negative one gives its plain upper byte.
                              for (int16_t s : kSamples) d.insert(d.end(), {uint8_t(s), uint8_t(uint16_t(s) >> 8)});
                              return wav::encode(f, d.data(), d.size());
                            }()}) {
    const wav::ReadResult r = wav::read(file.data(), file.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.samples, kSamples);
  }
}

// The rate asked for replaces the default of 16000 Hz in the check and also in the message, so a
// file at the default rate is refused when another is wanted.
TEST(WavReader, TakesTheRateAskedFor) {
  const Bytes b = wav::encodeMono16(kSamples.data(), kSamples.size(), 11025);
  EXPECT_TRUE(wav::read(b.data(), b.size(), 11025).ok);
  EXPECT_EQ(wav::read(b.data(), b.size()).error, "11025 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 16000 Hz");
  const Bytes g = good();
  EXPECT_EQ(wav::read(g.data(), g.size(), 22050).error, "16000 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 22050 Hz");
}

// A header with no sound behind it is a valid file: success is told by ok and not by there being
// samples.
TEST(WavReader, AnEmptyDataChunkIsNoSamples) {
  const Bytes b = wav::encodeMono16(nullptr, 0);
  const wav::ReadResult r = wav::read(b.data(), b.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.samples.empty());
}

// The file is made only when its case runs, and the message is compared whole, so any change to
// the reader's wording has to be made here as well.
struct Refusal {
  const char* what;
  std::function<Bytes()> make;
  const char* message;
};

wav::Format format(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag = wav::kFormatPcm) {
  wav::Format f;
  f.sampleRate = rate;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.tag = tag;
  return f;
}

TEST(WavReader, RefusesEveryOtherFileSayingWhatItFound) {
  const std::vector<Refusal> cases = {
      {"stereo at 22050 Hz", [] { return withFormat(format(22050, 2, 16)); },
       "22050 Hz, 2 channels, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"another rate", [] { return withFormat(format(8000, 1, 16)); },
       "8000 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"8-bit", [] { return withFormat(format(16000, 1, 8)); },
       "16000 Hz, mono, 8-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"float", [] { return withFormat(format(16000, 1, 32, wav::kFormatFloat)); },
       "16000 Hz, mono, 32-bit float: need 16-bit PCM mono at 16000 Hz"},
      {"mu-law", [] { return withFormat(format(16000, 1, 8, wav::kFormatMuLaw)); },
       "16000 Hz, mono, 8-bit mu-law: need 16-bit PCM mono at 16000 Hz"},
      {"unknown code", [] { return withFormat(format(16000, 1, 16, 0x55)); },
       "16000 Hz, mono, 16-bit format 0x0055: need 16-bit PCM mono at 16000 Hz"},
      {"extensible float",
       [] {
         // The extensible tag says nothing of the encoding by itself; the sub-format does, and the
         // message must name that one as it would for a plain float file.
         wav::Format f = format(16000, 1, 32, wav::kFormatExtensible);
         f.validBits = 32;
         f.subFormat = wav::kFormatFloat;
         return withFormat(f);
       },
       "16000 Hz, mono, 32-bit float: need 16-bit PCM mono at 16000 Hz"},
      {"extensible 24 bits in 32",
       [] {
         wav::Format f = format(16000, 1, 32, wav::kFormatExtensible);
         // 24 valid bits in a 32-bit container: both numbers must appear in the message.
         f.validBits = 24;
         return withFormat(f);
       },
       "16000 Hz, mono, 24-bit PCM in 32-bit containers: need 16-bit PCM mono at 16000 Hz"},
      {"extensible with a foreign GUID",
       [] {
         Bytes b = withFormat(format(16000, 1, 16, wav::kFormatExtensible));
         // The fmt payload starts at byte 20 and its sub-format GUID at offset 24 within it.
         // Offset 30 lies behind the two bytes of the format code, so the code still reads as PCM
         // and only the fixed rest of the GUID is wrong.
         b[20 + 30] ^= 0xFF;
         return b;
       },
       "16000 Hz, mono, 16-bit extensible sub-format of unknown kind: need 16-bit PCM mono at 16000 Hz"},
      {"extensible cut to 18 bytes",
       [] {
         // Little-endian fields: tag 0xFFFE, 1 channel, 16000 Hz (0x3E80), 32000 bytes a second
         // (0x7D00), blocks of 2 bytes, 16 bits and an extension of size 0. Standing before the
         // good fmt chunk, it is the one that must be judged.
         Bytes b = withChunkFirst("fmt ", {0xFE, 0xFF, 1, 0, 0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0, 0, 0});
         return b;
       },
       "extensible fmt chunk of 18 bytes: too short for its sub-format"},
      {"no channels", [] { return withFormat(format(16000, 0, 16)); }, "fmt chunk with no channels: need 16-bit PCM mono at 16000 Hz"},
      {"odd block size",
       [] {
         wav::Format f;
         // One channel of 16 bits makes blocks of 2 bytes; 4 contradicts the other fields although
         // each of them is acceptable alone.
         f.blockAlign = 4;
         return withFormat(f);
       },
       "16-bit PCM mono with a block size of 4 bytes (need 2)"},
      {"not RIFF", [] { return Bytes(64, 'x'); }, "not a RIFF WAVE file"},
      {"RIFF but not WAVE",
       [] {
         Bytes b = good();
         std::memcpy(&b[8], "AVI ", 4);
         return b;
       },
       "not a RIFF WAVE file"},
      {"empty file", [] { return Bytes{}; }, "not a RIFF WAVE file"},
      {"only RIFF", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0}; }, "cut short: 6 bytes, no RIFF WAVE header"},
      {"cut short",
       [] {
         const Bytes b = good();
         // The header still announces 50 + 8 = 58 bytes while 55 are left.
         return Bytes(b.begin(), b.end() - 3);
       },
       "cut short: the RIFF header announces 58 bytes, the file has 55"},
      {"RIFF size too small",
       [] {
         Bytes b = good();
         // The size has to cover at least the four letters WAVE.
         put32(b, 4, 3);
         return b;
       },
       "RIFF size of 3 bytes: too small for a WAVE file"},
      {"data size beyond the file",
       [] {
         Bytes b = good();
         // Byte 40 is the data chunk's size: 12 bytes of RIFF header, 8 + 16 of fmt chunk and the
         // 4 letters of the name come before it. The samples start at 44, which leaves 58 - 44 =
         // 14 bytes.
         put32(b, 40, 1000);
         return b;
       },
       "data chunk of 1000 bytes runs past the end of the file (14 bytes left)"},
      {"data size of all ones",
       [] {
         Bytes b = good();
         // The largest size a chunk can state: added to a position in 32 bits it would wrap round
         // and seem to fit.
         put32(b, 40, 0xFFFFFFFF);
         return b;
       },
       "data chunk of 4294967295 bytes runs past the end of the file (14 bytes left)"},
      {"unknown chunk beyond the file", [] { Bytes b = withChunkFirst("LIST", {1, 2}); put32(b, 16, 0xFFFFFFF0); return b; },
       "LIST chunk of 4294967280 bytes runs past the end of the file (48 bytes left)"},
      {"odd data size",
       [] {
         // Three samples and a half; the chunk itself lies within the file, so only the odd size
         // is left to refuse.
         const Bytes d(7, 0);
         return wav::encode(wav::Format{}, d.data(), d.size());
       },
       "data chunk of 7 bytes: not a whole number of 16-bit samples"},
      {"fmt too short", [] { return withChunkFirst("fmt ", Bytes(14, 0)); }, "fmt chunk of 14 bytes: too short for a format"},
      {"data before fmt", [] { return withChunkFirst("data", Bytes(4, 0)); }, "data chunk before any fmt chunk"},
      {"no data chunk", [] { return cutWithRiffSize(36); }, "no data chunk"},
      {"no fmt chunk", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}; }, "no fmt chunk"},
      {"chunk header cut", [] { return cutWithRiffSize(40); }, "cut short: a chunk header at byte 36 ends the file"},
  };
  for (const Refusal& c : cases) {
    const Bytes b = c.make();
    // An exact-size copy, so that a read past the end is seen by the sanitizer.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[b.size() + !b.size()]);
    // An empty file gets a one-byte buffer but is still passed with size 0, and the copy is
    // skipped because an empty vector's data may be null.
    if (!b.empty()) std::memcpy(copy.get(), b.data(), b.size());
    const wav::ReadResult r = wav::read(copy.get(), b.size());
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.message) << c.what;
    // A refusal hands out no samples, not even those read before the fault was found.
    EXPECT_TRUE(r.samples.empty()) << c.what;
  }
}

TEST(WavReader, EveryTruncationOfAGoodFileIsRefused) {
  // 58 + 8 + 3 + 1 = 70 bytes, with an odd chunk so that the cuts also fall in a payload and just
  // before its pad byte. The RIFF size is left as it was, so every shorter length contradicts it.
  const Bytes b = withChunkFirst("LIST", Bytes(3, 'y'));
  for (size_t n = 0; n < b.size(); ++n) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n + 1]);
    std::memcpy(copy.get(), b.data(), n);
    EXPECT_FALSE(wav::read(copy.get(), n).ok) << n;
  }
}

TEST(WavReader, ReadsFilesAndRefusesMissingOnes) {
  qtest::TempDir dir;
  const std::string path = (dir.path() / "a.wav").string();
  ASSERT_TRUE(wav::writeFile(path, good()));
  const wav::ReadResult r = wav::readFile(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.samples, kSamples);
  // The reason after the colon is the system's own text for a file that does not exist.
  EXPECT_EQ(wav::readFile((dir.path() / "missing.wav").string()).error, "cannot be opened: No such file or directory");
}

}  // namespace
