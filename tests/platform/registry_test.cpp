/*
 * Drives the registry of plat, which keeps keys and values in a text file, registry.txt, in a
 * directory the test chooses. Tests seed or create keys, read them back through handles, and
 * switch directory or reload to force a fresh read from the file. Others write the file themselves
 * to see how damaged lines, links and directories with the wrong owner or permissions are treated.
 * The directory is state of the whole process, so the fixture points it at a temporary one and
 * clears it afterwards.
 */
#include "platform/plat_registry.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/plat_codepage.h"
#include "platform/plat_lasterror.h"
#include "tests/support/test_support.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::registrySetDirectory(dir.path().string()); }
  void TearDown() override { plat::registrySetDirectory(""); }
  qtest::TempDir dir;
};

TEST_F(RegistryTest, ValuesSurviveInTheFile) {
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, u"SOFTWARE\\Halvorin\\TTS", u"Dir", u"\\Windows"), 0u);
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyCurrentUser, u"SOFTWARE\\Halvorin", u"Count", 7), 0u);
  qtest::TempDir other;
  // Switching the directory drops what is in memory. The key is not found in the empty one, so
  // finding it after the switch back proves that it was saved.
  plat::registrySetDirectory(other.path().string());
  plat::RegKey k = nullptr;
  EXPECT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"SOFTWARE\\Halvorin\\TTS", &k), plat::error::kFileNotFound);
  plat::registrySetDirectory(dir.path().string());  // read back from the file

  // The key was stored in another mix of capitals: key and value names are found without regard to
  // case.
  ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"software\\HALVORIN\\tts", &k), 0u);
  uint32_t type = 0, size = 0;
  // With no buffer the call only reports the size in bytes: eight characters and the null make 9 *
  // 2 = 18, which is just what text holds.
  ASSERT_EQ(plat::regQueryValue(k, u"DIR", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, plat::kRegSz);
  EXPECT_EQ(size, 18u);
  char16_t text[9];
  ASSERT_EQ(plat::regQueryValue(k, u"Dir", &type, text, &size), 0u);
  EXPECT_EQ(std::u16string(text), u"\\Windows");
  EXPECT_EQ(plat::regCloseKey(k), 0u);

  ASSERT_EQ(plat::regOpenKey(plat::kHkeyCurrentUser, u"SOFTWARE\\Halvorin", &k), 0u);
  uint32_t count = 0;
  size = sizeof count;
  ASSERT_EQ(plat::regQueryValue(k, u"Count", &type, &count, &size), 0u);
  EXPECT_EQ(type, plat::kRegDword);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(plat::regCloseKey(k), 0u);
}

TEST_F(RegistryTest, QueriesAnswerThePlatformsNumbers) {
  plat::RegKey k = nullptr;
  ASSERT_EQ(plat::regCreateKey(plat::kHkeyLocalMachine, u"A\\B", &k), 0u);
  const uint8_t blob[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(plat::regSetValue(k, u"blob", plat::kRegBinary, blob, 5), 0u);
  uint8_t small[4];
  uint32_t size = sizeof small;
  // Four bytes of room for a value of five: the call fails, and size comes back as the 5 bytes
  // needed, so a caller can retry with a larger buffer.
  EXPECT_EQ(plat::regQueryValue(k, u"blob", nullptr, small, &size), plat::error::kMoreData);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(plat::regQueryValue(k, u"none", nullptr, nullptr, &size), plat::error::kFileNotFound);
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_EQ(plat::regEnumValue(k, 0, &name, &type, &data), 0u);
  EXPECT_EQ(name, u"blob");
  EXPECT_EQ(data.size(), 5u);
  EXPECT_EQ(plat::regEnumValue(k, 1, &name, &type, &data), plat::error::kNoMoreItems);
  plat::RegKey parent = nullptr;
  EXPECT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"A", &parent), 0u);  // made on the way
  EXPECT_EQ(plat::regDeleteValue(k, u"BLOB"), 0u);
  // Deletes A together with B beneath it while handles on both are open. Reads through k then find
  // nothing, yet both handles must still be closed, and closing one twice is an error.
  EXPECT_EQ(plat::regDeleteKey(plat::kHkeyLocalMachine, u"A"), 0u);
  EXPECT_EQ(plat::regQueryValue(k, u"blob", nullptr, nullptr, &size), plat::error::kFileNotFound);
  EXPECT_EQ(plat::regCloseKey(k), 0u);
  EXPECT_EQ(plat::regCloseKey(parent), 0u);
  EXPECT_EQ(plat::regCloseKey(parent), plat::error::kInvalidHandle);
}

TEST_F(RegistryTest, DamagedLinesAreSkipped) {
  {
    std::ofstream f(dir.path() / "registry.txt");
    // One sound value among damaged lines: a value before any key, bytes that are not hex, a type
    // that is no number, half a byte, a missing name, an empty key and a cut-off escape. Only
    // good, under K, may come through, so one bad line does not cost the rest of the file.
    f << "qolm registry 1\n1 4100 orphan\n[HKEY_LOCAL_MACHINE\\K]\n1 zz bad\n4 07000000 good\n"
         "x 00 badtype\n3 0 odd\n1 4100\n[]\n[HKEY_LOCAL_MACHINE\\K%2]\n";
  }
  // The file was written without the store knowing, so it has to be told to read again.
  plat::registryReload();
  plat::RegKey k = nullptr;
  ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"K", &k), 0u);
  std::u16string name;
  EXPECT_EQ(plat::regEnumValue(k, 0, &name, nullptr, nullptr), 0u);
  EXPECT_EQ(name, u"good");
  EXPECT_EQ(plat::regEnumValue(k, 1, &name, nullptr, nullptr), plat::error::kNoMoreItems);
  plat::regCloseKey(k);
}

// Whoever can write to the store's directory decides what every registry
// read answers: a directory that another user owns or that others may write
// to is neither read nor written.
TEST_F(RegistryTest, UnsafeDirectoriesAreRefused) {
  const std::string planted = "qolm registry 1\n[HKEY_LOCAL_MACHINE\\K]\n4 07000000 v\n";
  qtest::TempDir open, foreign;
  std::filesystem::permissions(open.path(), std::filesystem::perms::all);
  // Only root can give a directory to another user. For any other account "/" serves instead, as a
  // directory it does not own.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(foreign.path().c_str(), 65534, 65534), 0);
  }
  const std::string foreignDir = geteuid() == 0 ? foreign.path().string() : "/";
  for (const std::string& d : {open.path().string(), foreignDir}) {
    // Nothing is planted in "/"; there the refusal alone is checked.
    if (d != "/") {
      std::ofstream(d + "/registry.txt") << planted;
    }
    plat::registrySetDirectory(d);
    plat::RegKey k = nullptr;
    // A refused directory reads as an empty store, while a write reports the refusal openly.
    EXPECT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"K", &k), plat::error::kFileNotFound) << d;
    EXPECT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, u"K", u"w", 1), plat::error::kAccessDenied) << d;
  }
  std::ifstream in(open.path() / "registry.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), planted);
}

TEST_F(RegistryTest, MissingDirectoriesAreMadePrivate) {
  // Both levels are missing, so the store has to make a and a/b, each open to its owner alone.
  plat::registrySetDirectory((dir.path() / "a/b").string());
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, u"K", u"v", 1), 0u);
  for (const char* sub : {"a", "a/b"}) {
    struct stat st;
    ASSERT_EQ(stat((dir.path() / sub).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
  }
}

// A link in the file's place is replaced, not written through, and the
// temporary of a save has no name that could be planted in advance.
TEST_F(RegistryTest, SavingReplacesALinkInsteadOfFollowingIt) {
  qtest::TempDir other;
  auto victim = other.write("victim", "keep");
  // Two links lead to the victim: one in the place of the store's file, the other at a temporary
  // name that could be worked out from the process id. Saving may write through neither.
  std::filesystem::create_symlink(victim, dir.path() / "registry.txt");
  std::filesystem::create_symlink(victim, dir.path() / ("registry.txt.tmp" + std::to_string(getpid())));
  plat::registryReload();
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, u"K", u"v", 1), 0u);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  // symlink_status looks at the entry itself. A plain status would follow a link to the victim and
  // report a regular file as well.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.path() / "registry.txt")));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);  // the file and the planted link: no temporary left behind
}

// Without a configured directory and without HOME the store lies in the
// user's home from the password database, never in a shared directory.
TEST_F(RegistryTest, WithoutHomeTheStoreStaysInTheUsersHome) {
  // Clears the directory set by SetUp, since a configured one would be used before the home
  // directory is considered.
  plat::registrySetDirectory("");
  const char* names[] = {"HOME", "QOLM_REGISTRY_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(names[i]);
    // Kept apart from the text so that a variable that was set but empty is restored as empty and
    // one that was missing stays missing.
    had[i] = v != nullptr;
    if (v) saved[i] = v;
    unsetenv(names[i]);
  }
  const passwd* pw = getpwuid(getuid());
  // When the password database has no home directory for the user, the store has no directory at
  // all and the expected answer is an empty string.
  const std::string expected = pw && pw->pw_dir && *pw->pw_dir ? std::string(pw->pw_dir) + "/.qolm/registry" : "";
  EXPECT_EQ(plat::registryDirectory(), expected);
  // The environment is shared with every later test in the process, so both variables are put
  // back.
  for (int i = 0; i < 2; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
  }
}

}  // namespace

namespace {

// What the servers read: strings and DWORDs come back only when they are
// what they claim to be.
TEST_F(RegistryTest, CheckedReadsReportValuesOfTheWrongShape) {
  plat::RegKey k = nullptr;
  ASSERT_EQ(plat::regCreateKey(plat::kHkeyLocalMachine, u"SOFTWARE\\Halvorin\\Environment", &k), 0u);
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> bytes;
    // What each checked read must return, with 0 for success.
    uint32_t stringAnswer, dwordAnswer;
  };
  // A string needs a string type, an even number of bytes and a closing 16-bit null, so two zero
  // bytes are a valid empty string but no bytes at all are not. A DWORD needs its type and exactly
  // four bytes. The type is judged first: the two-byte DWORD read as a string gives
  // kUnsupportedType, not kInvalidData.
  const Case cases[] = {
      {"text", plat::kRegSz, {'D', 0, ':', 0, 0, 0}, 0, plat::error::kUnsupportedType},
      {"expand", plat::kRegExpandSz, {'x', 0, 0, 0}, 0, plat::error::kUnsupportedType},
      {"empty text", plat::kRegSz, {0, 0}, 0, plat::error::kUnsupportedType},
      {"no data", plat::kRegSz, {}, plat::error::kInvalidData, plat::error::kUnsupportedType},
      {"unterminated", plat::kRegSz, {'D', 0, ':', 0}, plat::error::kInvalidData, plat::error::kUnsupportedType},
      {"odd", plat::kRegSz, {'D', 0, 0}, plat::error::kInvalidData, plat::error::kUnsupportedType},
      {"dword", plat::kRegDword, {7, 0, 0, 0}, plat::error::kUnsupportedType, 0},
      {"short dword", plat::kRegDword, {7, 0}, plat::error::kUnsupportedType, plat::error::kInvalidData},
      {"long dword", plat::kRegDword, {7, 0, 0, 0, 0}, plat::error::kUnsupportedType, plat::error::kInvalidData},
      {"binary", plat::kRegBinary, {7, 0, 0, 0}, plat::error::kUnsupportedType, plat::error::kUnsupportedType},
  };
  for (const Case& c : cases) {
    const std::u16string name = plat::utf8ToWide(c.name);
    ASSERT_EQ(plat::regSetValue(k, name.c_str(), c.type, c.bytes.data(), uint32_t(c.bytes.size())), 0u);
    // Both outputs start with recognizable values, since a failed read must leave the caller's
    // variable as it was.
    std::u16string text = u"untouched";
    uint32_t dword = 99;
    EXPECT_EQ(plat::regGetString(k, name.c_str(), &text), c.stringAnswer) << c.name;
    EXPECT_EQ(plat::regGetDword(k, name.c_str(), &dword), c.dwordAnswer) << c.name;
    if (c.stringAnswer) {
      EXPECT_EQ(text, u"untouched") << c.name;
    }
    if (c.dwordAnswer) {
      EXPECT_EQ(dword, 99u) << c.name;
    }
  }
  std::u16string text;
  uint32_t dword = 0;
  EXPECT_EQ(plat::regGetString(k, u"text", &text), 0u);
  EXPECT_EQ(text, u"D:");
  EXPECT_EQ(plat::regGetDword(k, u"dword", &dword), 0u);
  EXPECT_EQ(dword, 7u);
  EXPECT_EQ(plat::regGetString(k, u"missing", &text), plat::error::kFileNotFound);
  plat::regCloseKey(k);
  // The key and its value still exist; it is the closed handle that is refused.
  EXPECT_EQ(plat::regGetString(k, u"text", &text), plat::error::kInvalidHandle);
}

TEST_F(RegistryTest, SubKeysAreListedByName) {
  // Alpha exists only as a step on the way to deep and must still be listed. Tx begins with the
  // same letter as T but lies beside it, so it must not appear among its subkeys.
  for (const char16_t* path : {u"T\\beta", u"T\\Alpha\\deep", u"T\\gamma", u"Tx"})
    ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, path, u"v", 1), 0u);
  plat::RegKey k = nullptr;
  ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, u"T", &k), 0u);
  std::vector<std::u16string> names;
  std::u16string name;
  // Indexes run from 0 without gaps until the first failure. beta was seeded first but Alpha is
  // listed first, so the order follows the names and not the time of creation.
  for (uint32_t i = 0; plat::regEnumKey(k, i, &name) == 0; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(plat::regEnumKey(k, 3, &name), plat::error::kNoMoreItems);
  plat::regCloseKey(k);
  // A predefined root can be listed directly, without opening it; a null path below gives an
  // ordinary handle on the same root, which is closed like the others.
  ASSERT_EQ(plat::regEnumKey(plat::kHkeyLocalMachine, 0, &name), 0u);
  EXPECT_EQ(name, u"T");
  ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, nullptr, &k), 0u);  // a handle on the root
  ASSERT_EQ(plat::regEnumKey(k, 1, &name), 0u);
  EXPECT_EQ(name, u"Tx");
  plat::regCloseKey(k);
}

}  // namespace
