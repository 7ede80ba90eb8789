/*
 * Checks how the broker turns its configuration file into a list of modules and a list of tags,
 * how an init record chooses the file, and how keys with wildcards are compared. The tests write a
 * file into the fixture's directory, open a class on it and compare the lists as lines of text.
 * Classes opened directly with brk_ClassOpen are closed by the test that opened them. The rest
 * covers what is refused: bad text, bad init records, things that are not files, invalid classes
 * and failed allocations.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "runtime/broker_config.h"
#include "tests/runtime/broker_fixture.h"

namespace {

using qtest::BrokerTest;

// An entry list as "key=first,second" lines, "-" for an empty value.
std::vector<std::string> lines(const ConfigEntry* list) {
  std::vector<std::string> out;
  // A list ends at the entry whose key is null, and a null list counts as empty.
  for (const ConfigEntry* e = list; e && e->key; ++e) {
    out.push_back(std::string(e->key) + "=" + (e->first ? e->first : "-") + "," + (e->second ? e->second : "-"));
  }
  return out;
}

const char kCompact[] =
    "[Modules]\n"
    "key=lib.dll,Entry\n"
    "tag@g2p/*=LANGUAGE,enu\n"
    "data=file.bin,DATAFILE\n";

TEST_F(BrokerTest, CompactFormGivesModuleAndTagEntries) {
  ASSERT_EQ(open(kCompact), 0u);
  EXPECT_EQ(lines(brokerClass->modules), (std::vector<std::string>{"key=lib.dll,Entry", "data=file.bin,DATAFILE"}));
  // The entry keeps its whole key, "tag@" included; the prefix only decides which list it goes to.
  EXPECT_EQ(lines(brokerClass->tags), (std::vector<std::string>{"tag@g2p/*=LANGUAGE,enu"}));
}

TEST_F(BrokerTest, FormattingNormalisesToTheCompactForm) {
  // Mixes CRLF, lone CR and LF line ends, blanks and tabs around names and values, comments inside
  // and outside the section, and a last line without a line end. The lists must still equal those
  // of kCompact.
  ASSERT_EQ(open("// installed components\r\n"
                 "\r\n"
                 "[General]\r\n"
                 "   owner = someone\r\n"
                 "[Modules]   \r\n"
                 "\t  key \t=  lib.dll ,\tEntry  \r\n"
                 "   // a comment inside the section\r"
                 "\r\n"
                 "  tag@g2p/*  =  LANGUAGE , enu\n"
                 "data= file.bin , DATAFILE"),
            0u);
  EXPECT_EQ(lines(brokerClass->modules), (std::vector<std::string>{"key=lib.dll,Entry", "data=file.bin,DATAFILE"}));
  EXPECT_EQ(lines(brokerClass->tags), (std::vector<std::string>{"tag@g2p/*=LANGUAGE,enu"}));
}

TEST_F(BrokerTest, OnlyTheFirstModulesSectionCounts) {
  // Entries of [Other] and of the second [Modules] are left out. A value without a comma has no
  // second part, and "empty=," has neither part but is still an entry.
  ASSERT_EQ(open("[Other]\nx=a,b\n[Modules]\nk=v\nnoequals\nempty=,\nTag@x=NAME,n\n[Modules]\nlater=a,b\n"), 0u);
  // A line without "=" is no entry; "Tag@" is not the (case-sensitive) tag prefix.
  EXPECT_EQ(lines(brokerClass->modules), (std::vector<std::string>{"k=v,-", "empty=-,-", "Tag@x=NAME,n"}));
  EXPECT_TRUE(lines(brokerClass->tags).empty());
}

TEST_F(BrokerTest, BadConfigurationsAreRefused) {
  struct Case {
    std::string text;
    QxResult expected;
  };
  // A bracket inside an entry and a second section on the header's line give one error, a text
  // without a [Modules] section another. The last text starts with a UTF-16 byte order mark and
  // holds zero bytes, so its length of 6 is given explicitly.
  const Case cases[] = {
      {"[Modules]\nkey=lib[1].dll,Entry\n", qx::result(0x81502100)},
      {"[Modules] [Extra]\nkey=lib.dll,Entry\n", qx::result(0x81502100)},
      {"[General]\nkey=lib.dll,Entry\n", qx::result(0x81502014)},
      {"key=lib.dll,Entry\n", qx::result(0x81502014)},
      {std::string("\xFF\xFE[\0M\0", 6), qx::result(0x81502001)},
  };
  for (const Case& c : cases) {
    dir.write("qxconfig.ini", c.text);
    BrokerInit init{2, nullptr, 0};
    std::string path = configDir();
    init.path = path.c_str();
    // A marker address that is not null, so the check below can tell an output left alone from one
    // set to null.
    BrokerClass* untouched = reinterpret_cast<BrokerClass*>(&init);
    EXPECT_EQ(brk_ClassOpen(rsrc, &init, 0, &untouched), c.expected) << c.text;
    EXPECT_EQ(untouched, reinterpret_cast<BrokerClass*>(&init));
  }
}

TEST_F(BrokerTest, InitRecordSelectsDirectoryAndFile) {
  dir.write("qxconfig.ini", kCompact);
  dir.write("my.ini", "[Modules]\nmine=a,b\n");
  // A path that names only the directory selects the default file name; the path further down ends
  // in "my.ini" and is split into directory and file name.
  ASSERT_EQ(openWith(configDir()), 0u);
  EXPECT_EQ(std::string(brokerClass->directory), configDir());
  EXPECT_STREQ(brokerClass->fileName, "qxconfig.ini");
  EXPECT_EQ(lines(brokerClass->modules).size(), 2u);

  BrokerClass* other = nullptr;
  std::string path = configDir() + "my.ini";
  BrokerInit init{0xABCD0002, path.c_str(), 0};  // the kind is the low 16 bits
  ASSERT_EQ(brk_ClassOpen(rsrc, &init, 0, &other), 0u);
  EXPECT_EQ(std::string(other->directory), configDir());
  EXPECT_STREQ(other->fileName, "my.ini");
  EXPECT_EQ(other->initKind, 2u);
  EXPECT_EQ(lines(other->modules), (std::vector<std::string>{"mine=a,b"}));
  EXPECT_EQ(brk_ClassClose(other), 0u);
}

TEST_F(BrokerTest, InitRecordAndFileErrors) {
  BrokerClass* c = nullptr;
  std::string path = configDir();
  EXPECT_EQ(brk_ClassOpen(rsrc, nullptr, 0, &c), qx::result(0x81502001));
  BrokerInit kind3{3, path.c_str(), 0};
  EXPECT_EQ(brk_ClassOpen(rsrc, &kind3, 0, &c), qx::result(0x81502001));
  // The low 16 bits are 3, so this is refused like kind 3 itself.
  BrokerInit kind3HighHalf{0x10003, path.c_str(), 0};
  EXPECT_EQ(brk_ClassOpen(rsrc, &kind3HighHalf, 0, &c), qx::result(0x81502001));
  BrokerInit init{1, path.c_str(), 0};
  // No file: the stream open's failure comes through.
  EXPECT_EQ(brk_ClassOpen(rsrc, &init, 0, &c), qx::result(0x80606003));
  // The file does not exist yet, and still the error is that of the null output pointer, so the
  // pointer is checked before a missing file is reported.
  EXPECT_EQ(brk_ClassOpen(rsrc, &init, 0, nullptr), qx::result(0x80604006));
  EXPECT_EQ(c, nullptr);
  // A folder or a FIFO in the file's place is refused, and the FIFO without
  // waiting for a writer.
  std::filesystem::create_directory(dir.path() / "qxconfig.ini");
  EXPECT_EQ(brk_ClassOpen(rsrc, &init, 0, &c), qx::result(0x80606003));
  // The folder has to go first, because mkfifo fails on a name that exists.
  std::filesystem::remove(dir.path() / "qxconfig.ini");
  ASSERT_EQ(mkfifo((dir.path() / "qxconfig.ini").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits until a writer appears, which would hang the
  // test here.
  EXPECT_EQ(brk_ClassOpen(rsrc, &init, 0, &c), qx::result(0x80606003));
  EXPECT_EQ(c, nullptr);
}

TEST_F(BrokerTest, ClassCallsRefuseWhatIsNotAClass) {
  ASSERT_EQ(open(kCompact), 0u);
  // A shallow copy that shares its lists with the real class. The refused close must therefore
  // free nothing, since the real class is still open.
  BrokerClass fake = *brokerClass;
  fake.magic = 0;
  EXPECT_EQ(brk_ClassUpdate(&fake), qx::result(0x81502007));
  EXPECT_EQ(brk_ClassClose(&fake), qx::result(0x81502007));
  BrokerObject* o = nullptr;
  EXPECT_EQ(brk_ObjOpen(nullptr, &fake, &o), qx::result(0x81502007));
  // The object is a valid copy apart from its class, so the query has to check the magic of the
  // class behind the object.
  BrokerObject fakeObject = *object;
  fakeObject.brokerClass = &fake;
  char* value = nullptr;
  EXPECT_EQ(brk_TagQuery(&fakeObject, "g2p/enu", "LANGUAGE", &value), qx::result(0x81502007));
}

TEST_F(BrokerTest, UpdateReReadsTheFile) {
  ASSERT_EQ(open(kCompact), 0u);
  dir.write("qxconfig.ini", "[Modules]\nnew=x.dll,E\n");
  // The lists are replaced, not merged: the old modules are gone, and so are the tags, which the
  // new file does not have.
  ASSERT_EQ(brk_ClassUpdate(brokerClass), 0u);
  EXPECT_EQ(lines(brokerClass->modules), (std::vector<std::string>{"new=x.dll,E"}));
  EXPECT_TRUE(lines(brokerClass->tags).empty());
}

TEST(BrokerKeys, WildcardsMatchWithoutBacktracking) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  const Case cases[] = {
      {"g2p/*", "g2p/enu", true},   {"g2p/*", "g2p/", false},     {"*", "anything", true},
      {"*", "", false},             {"a*c", "abc", true},         {"a*c", "abcbc", false},
      {"tag@*/enu", "tag@g2p/enu", true}, {"a**c", "abbc", true}, {"g2p/*", "*/enu", false},
      {"g2p/enu", "g2p/enu", true}, {"g2p/enu", "G2P/enu", false}, {"g2p/enu", "g2p/en", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qx::broker::keysMatch(c.a, c.b), c.match) << c.a << " vs " << c.b;
    // Either key may hold the wildcard, so the result must not depend on the order of the
    // arguments.
    EXPECT_EQ(qx::broker::keysMatch(c.b, c.a), c.match) << c.b << " vs " << c.a;
  }
}

}  // namespace

namespace {

TEST_F(BrokerTest, EveryFailedAllocationOfTheOpenIsReported) {
  dir.write("qxconfig.ini", kCompact);
  std::string path = configDir();
  BrokerInit init{1, path.c_str(), 0};
  QxResult r = 1;
  // Fails one allocation later on each pass and ends with the first open that succeeds; r starts
  // at 1 only to enter the loop.
  for (int n = 1; r != 0; ++n) {
    plat::faults::failAllocation(n);
    // Set to null on each pass, so the check below sees whether a failed open stored a class.
    BrokerClass* c = nullptr;
    r = brk_ClassOpen(rsrc, &init, 0, &c);
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(brk_ClassClose(c), 0u);
    } else {
      // The data-object family reports its own allocation failures.
      EXPECT_TRUE(r == qx::result(0x8150200A) || r == qx::result(0x8060600A)) << n << ": " << std::hex << r;
      EXPECT_EQ(c, nullptr);
    }
  }
}

}  // namespace
