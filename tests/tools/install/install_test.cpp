// qolm-install into a test root, with the test COM server as an extra
// server: everything in place, the server creatable through what was
// written, and nothing left after --uninstall.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/plat_debug.h"
#include "platform/plat_installroot.h"
#include "platform/plat_registry.h"
#include "tests/platform/com/testcom/testcom.h"
#include "tests/support/test_support.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"
#include "platform/sapi/host/reco_host.h"
#include "platform/sapi/sapi_token.h"
#include "sapi/synthesizer/engine/tts_class_id.h"
#include "tools/install/install_command.h"
#include "tests/recognizer/object_heap.h"

namespace {

namespace fs = std::filesystem;

// One in-process run of the installer. The tests below expect status 0 for success, 1 for an
// installation that could not be carried out and 2 for a refused command line.
struct Outcome {
  int status;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, just like an empty file, so a missing
// file shows up as a mismatch against non-empty contents.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder below the folder, as paths relative to it.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  // Directory iteration has no defined order, and callers compare the whole vector with a fixed
  // list, so the paths are sorted: "registry" comes before "registry/registry.txt".
  std::sort(out.begin(), out.end());
  return out;
}

std::u16string text(plat::RegKey root, const std::u16string& key, const char16_t* name) {
  plat::RegKey k = nullptr;
  std::u16string v = u"<none>";
  if (plat::regOpenKey(root, key.c_str(), &k) == 0) {
    plat::regGetString(k, name, &v);
    plat::regCloseKey(k);
  }
  return v;
}

uint32_t dword(plat::RegKey root, const std::u16string& key, const char16_t* name) {
  plat::RegKey k = nullptr;
  // The marker for a key that cannot be opened; it differs from the numbers the tests expect (1000
  // and 50).
  uint32_t v = 0xFFFFFFFF;
  if (plat::regOpenKey(root, key.c_str(), &k) == 0) {
    plat::regGetDword(k, name, &v);
    plat::regCloseKey(k);
  }
  return v;
}

const std::u16string kToken = u"SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\QOLMSREngine";
const std::u16string kVoice = u"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\QOLMTL_ENU_demo";

// Each test runs the installer inside the test process and then looks at the folder and the
// registry directly. text() and dword() take no root argument: they read through whatever install
// root is in force in the process, which is why the fixture replaces it at the end.
class InstallTest : public qtest::PlatformTest {
 protected:
  void TearDown() override {
    plat::useInstallRoot("");
    PlatformTest::TearDown();
  }
  Outcome run(std::vector<std::string> args, install::TtsParts tts = {}, install::TtsParts ttsCe5 = {}) {
    std::ostringstream out, err;
    // The members are filled by position, so this order has to follow install::CommandIo. A test
    // that passes no text-to-speech parts hands over default-made ones, and recognizerServer is
    // read at each call, so a test sets it before run().
    install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, QOLM_G2P_PLUGIN, recognizerServer, tts, ttsCe5,
                          QOLM_PAXELLOG_LIBRARY};
    const int status = install::run(args, io);
    return {status, out.str(), err.str()};
  }
  std::vector<std::string> withServer(std::vector<std::string> args) {
    // Builds one LIBRARY=CLSID,CLSID value. kCounter is left out on purpose of the list: the first
    // test still expects its class key, which comes from the server's own registration, while the
    // two classes named here get theirs from the installer. The arguments are a copy, so rootArgs
    // stays as it was.
    args.insert(args.end(), {"--server", std::string(QOLM_TESTCOM_LIBRARY) + "=" +
                                             plat::utf16ToUtf8(com::guidText(testcom::kOuter)) + "," +
                                             plat::utf16ToUtf8(com::guidText(testcom::kFailing))});
    return args;
  }
  // Nothing under the root but an empty registry store.
  void expectNothingLeft() {
    // The whole listing is compared, folders too, so even an empty qolm/asr left behind fails. The
    // store file itself stays, but with its heading line alone: a leftover key would change its
    // contents.
    EXPECT_EQ(tree(root), (std::vector<std::string>{"registry", "registry/registry.txt"}));
    EXPECT_EQ(read(root / "registry" / "registry.txt"), "qolm registry 1\n");
  }
  std::string recognizerServer;
  // Members are initialised in the order they are declared: root is built from dir, and rootArgs
  // from root, so these three must keep their order.
  qtest::TempDir dir;
  const fs::path root = dir.path() / "root";
  const std::vector<std::string> rootArgs{"--root", root.string()};
};

TEST_F(InstallTest, InstallsEverythingAndUninstallsItAgain) {
  const Outcome in = run(withServer(rootArgs));
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(read(root / "qolm/asr/enu-demo.langdata"), read(fs::path(QOLM_DATA_DIRECTORY) / "enu-demo.langdata"));
  EXPECT_TRUE(fs::is_directory(root / "qolm/tts"));
  EXPECT_TRUE(fs::is_regular_file(root / "Windows/libqolm_testcom.so"));
  EXPECT_EQ(read(root / "qolm/asr/libqolmg2penu.so"), read(QOLM_G2P_PLUGIN));
  // Where the CE 5 engine's logging factory loads "qolmpaxellog" from.
  EXPECT_EQ(read(root / "libqolmpaxellog.so"), read(QOLM_PAXELLOG_LIBRARY));

  const plat::RegKey hklm = plat::kHkeyLocalMachine, hkcr = plat::kHkeyClassesRoot;
  EXPECT_EQ(text(hklm, u"SOFTWARE\\Halvorin\\Environment", u"QOLM_DVSAPIV2_SPEC"), u"\\qolm\\asr\\");
  EXPECT_EQ(text(hklm, u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL", u"DVTonalithVesk"), u"\\qolm\\tts\\");
  // The same language in two notations: the attribute holds the language id in hexadecimal, 0x409
  // = 4 * 256 + 9 = 1033, and the Languages key below names its value in decimal.
  EXPECT_EQ(text(hklm, kToken + u"\\Attributes", u"Language"), u"409");
  EXPECT_EQ(text(hklm, kToken + u"\\Languages", u"1033"), u"enu-demo.langdata");
  EXPECT_EQ(dword(hklm, kToken + u"\\Parameters", u"G2PCacheCapacity"), 1000u);
  EXPECT_EQ(text(hklm, kToken + u"\\Parameters", u"G2PCacheFile"), u"\\qolm\\asr\\enu-g2p.cache");
  EXPECT_EQ(dword(hklm, kToken + u"\\Parameters", u"NormalConfidenceThreshold"), 50u);
  EXPECT_EQ(text(hklm, kVoice, u"LangCode"), u"ENU");
  // The server's own registration, and the class keys it leaves to the installer.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(testcom::kCounterProgId, &clsid), S_OK);
  for (const CLSID& c : {testcom::kCounter, testcom::kOuter, testcom::kFailing}) {
    const std::u16string key = com::classKeyPath(c) + u"\\InprocServer32";
    // The registry holds the Windows form of the path while the file on disk has the platform's
    // form: \Windows\qolm_testcom.dll stands for Windows/libqolm_testcom.so below the root, the
    // file checked above.
    EXPECT_EQ(text(hkcr, key, nullptr), u"\\Windows\\qolm_testcom.dll");
    EXPECT_EQ(text(hkcr, key, u"ThreadingModel"), u"Both");
  }
  {
    // The inner block releases the object before CoFreeUnusedLibraries runs; a live object would
    // keep its server in use and the count of loaded servers above zero.
    atl::ComPtr<ITestCounter> counter;
    EXPECT_EQ(CoCreateInstance(testcom::kOuter, nullptr, CLSCTX_ALL, ITestCounter::iid, counter.putVoid()), S_OK);
  }
  CoFreeUnusedLibraries();
  ASSERT_EQ(com::loadedServers(), 0u);

  // Uninstalling gets the same --server value as the installation, so the command is told again
  // which library and classes to remove.
  const Outcome out = run(withServer({"--uninstall", "--root", root.string()}));
  EXPECT_EQ(out.status, 0) << out.err;
  expectNothingLeft();
}

TEST_F(InstallTest, TheTextToSpeechServerComesWithItsConfigurationAndGoesAgain) {
  const install::TtsParts tts{QOLM_TTS_SERVER, QOLM_TTS_CORE, QOLM_TTS_LOGGING};
  const install::TtsParts ttsCe5{QOLM_TTS_SERVER_CE5, QOLM_TTS_CORE_CE5, QOLM_TTS_LOGGING};
  // parts refers to the two locals above, which outlive the loop, so no copy is needed.
  struct Case {
    std::vector<std::string> options;
    const install::TtsParts& parts;
    std::string name;  // the server library's installed name
  };
  for (const Case& c : {Case{{}, tts, "qolm_tl_sapi5_dv"}, Case{{"--ce5"}, ttsCe5, "tl_sapi5_dv"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = rootArgs;
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Both sets of parts are passed in each round; only the --ce5 option in the arguments decides
    // which one is installed, and the file comparisons below tell the two apart.
    const Outcome in = run(args, tts, ttsCe5);
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(read(root / ("Windows/lib" + c.name + ".so")), read(c.parts.server));
    EXPECT_EQ(read(root / "qolm/tts/libqolm_ttscore.so"), read(c.parts.core));
    EXPECT_TRUE(fs::is_regular_file(root / "qolm/tts/liblogging.so"));
    const std::string config = read(root / "qolm/tts/qxconfig.ini");
    // This shows only that the generated text reached the file unchanged. The literal lines below
    // pin down what the text says, so a change in the generator is noticed as well.
    EXPECT_EQ(config, install::ttsConfiguration(c.parts));
    // Each literal is wrapped in std::string because the list needs a single element type and the
    // first entry is already one. The newline at the end of each entry keeps a longer value from
    // matching.
    for (const std::string& line : {"xcoder=\\Windows\\" + c.name + ".dll,xcoder_GetInterface\n",
                                   std::string("tag@xlit/1252=LANGUAGE,ENU\n"),
                                   std::string("vf/enu/demo/full=\\qolm\\tts\\qolm_ttscore.dll,vf_GetInterface\n"),
                                   std::string("logging=\\qolm\\tts\\logging.dll,logging_GetInterface\n"),
                                   std::string("conv/sapi5/ENU=enu-sapi5.phoneconv,DATAMMAP\n")})
      EXPECT_NE(config.find(line), std::string::npos) << line;
    EXPECT_EQ(read(root / "qolm/tts/enu-sapi5.phoneconv"), install::englishConversionTable());
    const plat::RegKey hklm = plat::kHkeyLocalMachine;
    EXPECT_EQ(text(hklm, kVoice, u"CLSID"), com::guidText(tts::CLSID_QOLMTL_DvEngine));
    EXPECT_EQ(text(hklm, u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL\\ENU", u"MaxVolume"), u"100");
    EXPECT_EQ(plat::utf16ToUtf8(text(plat::kHkeyClassesRoot,
                                     com::classKeyPath(tts::CLSID_QOLMTL_DvEngine) + u"\\InprocServer32", nullptr)),
              "\\Windows\\" + c.name + ".dll");
    CoFreeUnusedLibraries();
    args.push_back("--uninstall");
    const Outcome out = run(args, tts, ttsCe5);
    EXPECT_EQ(out.status, 0) << out.err;
    // The next round installs into the same root, so this check also makes sure that it starts
    // from an empty one.
    expectNothingLeft();
  }
  // Only the first set of parts is passed, so --ce5 has nothing to install. The message must be
  // the whole of standard error, without the usage text that follows a wrong command line.
  const Outcome without = run({"--ce5", "--root", root.string()}, tts);
  EXPECT_EQ(without.status, 2);
  EXPECT_EQ(without.err, "qolm-install: --ce5: this build has no CE 5 text-to-speech server\n");
}

TEST_F(InstallTest, TheInstalledTokenMakesTheRecognizerEngine) {
  recognizerServer = QOLM_RECOGNIZER_SERVER;
  ASSERT_EQ(run(rootArgs).status, 0);
  EXPECT_EQ(read(root / "Windows/libqolmasrs5.so"), read(QOLM_RECOGNIZER_SERVER));
  const std::u16string clsid = text(plat::kHkeyLocalMachine, kToken, sapi::kTokenClsid);
  // Follows the path that COM takes: the token's CLSID value names the class key, whose
  // InprocServer32 value names the library. A token pointing to another class would fail here,
  // before the host is opened.
  EXPECT_EQ(text(plat::kHkeyClassesRoot, u"CLSID\\" + clsid + u"\\InprocServer32", nullptr), u"\\Windows\\qolmasrs5.dll");
  // The server's own registration: its AppID entry.
  EXPECT_EQ(text(plat::kHkeyClassesRoot, u"AppID\\sreng.DLL", u"AppID").size(), 38u);
  {
    // The host lives in its own block so that the engine is released before the unused libraries
    // are freed and the loaded servers counted.
    sapi::host::RecoHost host;
    std::string why;
    ASSERT_EQ(host.open(kToken, &why), S_OK) << why;
    EXPECT_EQ(host.format().nSamplesPerSec, 16000u);
    // Starts at a value other than the expected one, so an untouched output is noticed. The 1000
    // is the G2PCacheCapacity the installer wrote under the token's Parameters key, now reported
    // by the running engine.
    int32_t capacity = 0;
    EXPECT_EQ(host.engine()->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"G2PCacheCapacity", &capacity), S_OK);
    EXPECT_EQ(capacity, 1000);
    EXPECT_TRUE(host.protocolErrors().empty());
  }
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 0u);
  EXPECT_EQ(run({"--uninstall", "--root", root.string()}).status, 0);
  expectNothingLeft();
}

TEST_F(InstallTest, ReinstallingOverLinksLeavesOneInstallation) {
  ASSERT_EQ(run(withServer(rootArgs)).status, 0);
  // The second run goes over the copies made by the first, so existing regular files have to give
  // way to links.
  std::vector<std::string> linked = withServer(rootArgs);
  linked.push_back("--link");
  const Outcome again = run(linked);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::is_symlink(root / "qolm/asr/enu-demo.langdata"));
  EXPECT_EQ(fs::read_symlink(root / "Windows/libqolm_testcom.so"), fs::path(QOLM_TESTCOM_LIBRARY));
  // Uninstalling is not told about --link; it has to remove links just as it removes copies.
  EXPECT_EQ(run(withServer({"--root", root.string(), "--uninstall"})).status, 0);
  expectNothingLeft();
  // Uninstalling what is not there is no failure.
  EXPECT_EQ(run(withServer({"--root", root.string(), "--uninstall"})).status, 0);
}

// The grapheme-to-phoneme object finds the plug-in in the base directory,
// and a cache file that another plug-in or phone set may have written is
// emptied at every installation (a missing file is an empty cache).
TEST_F(InstallTest, ThePlugInGoesWhereTheObjectLooksAndTheCacheStartsEmpty) {
  ASSERT_EQ(run(rootArgs).status, 0);
  const fs::path cache = root / "qolm/asr/enu-g2p.cache";
  {
    // What is opened here is closed in the reverse order: the object, the resource handle, the
    // critical section class, then the object system. The resource is opened with the lock class,
    // and the object is built on the resource.
    ASSERT_EQ(qtest::startObjects(), 0u);
    CritsecClass locks = 0;
    ResourceHandle resource{};
    ASSERT_EQ(critsec_ClassOpen(&locks), 0u);
    ASSERT_EQ(rsrc_Open(qtest::objectHeap(), locks, nullptr, nullptr, &resource), 0u);
    // The base folder is taken from the registry instead of being spelled out, so the test fails
    // if the installer writes one folder and puts the plug-in in another.
    const std::u16string base =
        text(plat::kHkeyLocalMachine, u"SOFTWARE\\Halvorin\\Environment", u"QOLM_DVSAPIV2_SPEC");
    void* g = HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P));
    EXPECT_EQ(FacBigG2P_Con(g, nullptr, resource, u"ENU", base.c_str()), 0u);
    EXPECT_EQ(HeapObject__Delete(g), 0u);
    EXPECT_EQ(rsrc_Close(resource), 0u);
    critsec_ClassClose(&locks);
    EXPECT_EQ(qtest::stopObjects(), 0u);
  }
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the installer runs.
  std::ofstream(cache) << "answers of another plug-in";
  ASSERT_EQ(run(rootArgs).status, 0);
  EXPECT_FALSE(fs::exists(cache));
  // The cache is written after the installation, so uninstalling must also remove a file that the
  // installer did not put there.
  std::ofstream(cache) << "answers of this one";
  EXPECT_EQ(run({"--root", root.string(), "--uninstall"}).status, 0);
  expectNothingLeft();
}

// A registry store in a folder that others may write to is refused, and the
// installation stops before anything is written.
TEST_F(InstallTest, AStoreThatRefusesChangesStopsTheInstallation) {
  fs::create_directories(root / "registry");
  // The mode is set separately because folder creation is subject to the process's umask, which
  // could take away the write permission for others that this test depends on.
  chmod((root / "registry").c_str(), 0777);
  const Outcome in = run(rootArgs);
  EXPECT_EQ(in.status, 1);
  EXPECT_NE(in.err.find("the registry store refused the change"), std::string::npos) << in.err;
  // Not even registry.txt may exist: the refusal comes before the first write, unlike the failure
  // in the next test, which is undone afterwards.
  EXPECT_EQ(tree(root), (std::vector<std::string>{"registry"}));
}

TEST_F(InstallTest, AServerThatFailsToRegisterUndoesTheInstallation) {
  // The file exists and is named lib<name>.so, so it passes the command line checks and fails only
  // when it is to be registered. That is why the status is 1 and not 2.
  const fs::path junk = dir.write("libjunk.so", "not a library\n");
  const Outcome in = run({"--root", root.string(), "--server",
                          junk.string() + "=" + plat::utf16ToUtf8(com::guidText(testcom::kOuter))});
  EXPECT_EQ(in.status, 1);
  EXPECT_NE(in.err.find("\\Windows\\junk.dll: its registration failed (0x800401F9)"), std::string::npos) << in.err;
  expectNothingLeft();
}

TEST_F(InstallTest, WrongCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each --server case has one thing wrong: the two bad library names come with a well-formed
  // class id, and the bad class ids with a good library name. In the last one the trailing comma
  // leaves an empty second id, refused like the one without braces.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"extra"}, "unexpected argument \"extra\""},
      {{"--root"}, "--root needs a value"},
      {{"--server", "libx.so"}, "--server takes LIBRARY=CLSID"},
      {{"--server", "x.dll={5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}"}, "is not a library named lib<name>.so"},
      {{"--server", "lib$x.so={5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}"}, "is not a library named lib<name>.so"},
      {{"--server", "libx.so=5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10"}, "is not a class id"},
      {{"--server", "libx.so={5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10},"}, "is not a class id"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("usage: qolm-install"), std::string::npos);
  }
  // Help that was asked for goes to standard output with status 0, whereas the refusals above put
  // their usage text on standard error.
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--root", "--link", "--server", "--uninstall", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
