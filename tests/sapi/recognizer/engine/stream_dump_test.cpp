// The raw audio dump: numbered files below the stream file's name, no link
// followed in a file's place, and the cap on what one stream writes.
#include "sapi/recognizer/engine/stream_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/test_support.h"

namespace qtest {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StreamDump, NumberedFilesHoldWhatWasRead) {
  ScratchPlatform scratch;
  fs::create_directories(scratch.root().path() / "Temp");
  EXPECT_EQ(StreamDump::FileName(u"\\Temp\\s", 12), u"\\Temp\\s12.pcm");
  for (uint32_t stream : {1u, 2u}) {
    StreamDump dump;
    ASSERT_TRUE(dump.Open(u"\\Temp\\s", stream));
    dump.Write("ab", 2);
    dump.Write("cd", stream);
  }
  EXPECT_EQ(contents(scratch.root().path() / "Temp/s1.pcm"), "abc");
  EXPECT_EQ(contents(scratch.root().path() / "Temp/s2.pcm"), "abcd");

  // No stream file, or a folder that is not there: no dump, and writes go nowhere.
  StreamDump none;
  EXPECT_FALSE(none.Open(u"", 1));
  EXPECT_FALSE(none.Open(u"\\Missing\\s", 1));
  none.Write("x", 1);
  EXPECT_EQ(none.Written(), 0u);
}

TEST(StreamDump, NoLinkIsFollowedAndTheSizeIsCapped) {
  ScratchPlatform scratch;
  const fs::path victim = scratch.root().write("victim", "keep");
  fs::create_symlink(victim, scratch.root().path() / "s1.pcm");
  StreamDump dump;
  EXPECT_FALSE(dump.Open(u"\\s", 1));
  EXPECT_EQ(contents(victim), "keep");

  ASSERT_TRUE(dump.Open(u"\\s", 2));
  const std::vector<char> block(1 << 20, 'a');
  for (uint64_t i = 0; i <= StreamDump::kMaxBytes / block.size(); ++i) dump.Write(block.data(), block.size());
  EXPECT_EQ(dump.Written(), StreamDump::kMaxBytes);
  dump.Close();
  EXPECT_EQ(fs::file_size(scratch.root().path() / "s2.pcm"), StreamDump::kMaxBytes);
}

}  // namespace
}  // namespace qtest
