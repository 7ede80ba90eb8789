// The grapheme-to-phoneme cache file the token names: loaded when the
// lexicon is made, checked against its size word, replaced by an empty
// cache when damaged or missing, and written back whole at every close.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"

namespace {

namespace fs = std::filesystem;

class CacheFileTest : public qtest::SrEngineTest {
 protected:
  void SetUp() override {
    SrEngineTest::SetUp();
    tokenString(u"Parameters", u"G2PCacheFile", u"\\g2p.cache");
  }
  fs::path file() const { return scratch.root().path() / "g2p.cache"; }
  std::string bytes() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& b) const { std::ofstream(file(), std::ios::binary) << b; }
  // The cache image's own size, in the writer's byte order: at offset 8 (in
  // the CE 5 edition's bare image its first word).
  static constexpr size_t kSizeAt = qx::kCe5 ? 0 : 8;
  static uint32_t sizeWord(const std::string& b) {
    uint32_t size = 0;
    if (b.size() >= kSizeAt + 4) std::memcpy(&size, b.data() + kSizeAt, 4);
    return size;
  }
  int32_t items() {
    int32_t n = -1;
    EXPECT_EQ(engine()->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"G2PCacheNrItems", &n), S_OK);
    return n;
  }
  // A grammar whose word the language's dictionary lacks: the plug-in
  // transcribes it and the cache keeps the answer.
  void learnAWord() { ASSERT_EQ(loadRules("<RULE NAME=\"w\" TOPLEVEL=\"ACTIVE\"><P>charlie</P></RULE>"), S_OK); }
  bool corruptionReported() const {
    return debug.utf8().find("KestErr: Detected corruption in the cache-file '\\g2p.cache', started with new empty "
                             "cache.\n") != std::string::npos;
  }
  // Names in the folder other than the test's own files.
  std::vector<std::string> strayFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(scratch.root().path())) {
      const std::string name = e.path().filename().string();
      if (name != "g2p.cache" && name != "lang.bin" && name != "libqolmg2penu.so" && name != "libqolmpaxellog.so" && name.rfind("grammar", 0) != 0)
        out.push_back(name);
    }
    return out;
  }
};

TEST_F(CacheFileTest, MissingFileStartsEmptyAndIsWrittenAtClose) {
  ASSERT_EQ(open(), S_OK);
  EXPECT_EQ(items(), 0);
  learnAWord();
  const int32_t learned = items();
  EXPECT_GT(learned, 0);
  host.reset();
  EXPECT_FALSE(corruptionReported());
  const std::string saved = bytes();
  ASSERT_GE(saved.size(), kSizeAt + 4);
  EXPECT_EQ(sizeWord(saved), saved.size());
  EXPECT_TRUE(strayFiles().empty());

  // The next engine starts from the file.
  ASSERT_EQ(open(), S_OK);
  EXPECT_EQ(items(), learned);
  // A reset empties the cache in memory; the file follows at the close.
  EXPECT_EQ(engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"G2PCacheReset", 1), S_OK);
  EXPECT_EQ(items(), 0);
  host.reset();
  ASSERT_EQ(open(), S_OK);
  EXPECT_EQ(items(), 0);
}

// A file that holds less than its size word declares starts an empty
// cache in both editions; the CE 6 edition also refuses a padded file and
// reports each, the CE 5 edition reads a padded image and reports nothing.
TEST_F(CacheFileTest, DamagedFilesAreReplaced) {
  ASSERT_EQ(open(), S_OK);
  learnAWord();
  const int32_t learned = items();
  host.reset();
  const std::string good = bytes();
  ASSERT_GE(good.size(), 12u);
  const struct {
    const char* what;
    std::string contents;
    bool replaced;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 4), true},
      {"padded", good + std::string(4, '\0'), !qx::kCe5},
      {"shorter than its size word", good.substr(0, 11), true},
      {"shorter than a word", good.substr(0, 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.contents);
    debug.clear();
    ASSERT_EQ(open(), S_OK);
    EXPECT_EQ(corruptionReported(), !qx::kCe5) << debug.utf8();
    if (qx::kCe5) {
      EXPECT_TRUE(debug.utf8().empty()) << debug.utf8();
    }
    EXPECT_EQ(items(), c.replaced ? 0 : learned);
    host.reset();
    // Overwritten at the close with the new cache.
    const std::string saved = bytes();
    EXPECT_EQ(sizeWord(saved), saved.size());
    EXPECT_NE(saved, c.contents);
  }
}

TEST_F(CacheFileTest, NoCapacityAndNoFileMeansNoCache) {
  tokenDword(u"Parameters", u"G2PCacheCapacity", 0);
  ASSERT_EQ(open(), S_OK);
  learnAWord();
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"G2PCacheReset", 1), S_OK);
  host.reset();
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CacheFileTest, AFolderThatDoesNotExistIsSkipped) {
  tokenString(u"Parameters", u"G2PCacheFile", u"\\absent\\g2p.cache");
  ASSERT_EQ(open(), S_OK);
  learnAWord();
  host.reset();
  EXPECT_FALSE(fs::exists(scratch.root().path() / "absent"));
  EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
