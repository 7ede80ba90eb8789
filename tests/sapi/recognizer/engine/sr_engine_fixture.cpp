/*
 * Gives each test a recognizer engine in controlled surroundings and takes them down again. SetUp
 * offers the engine's class factory in this process, then seeds the base directory and the token,
 * so a test can still change registry values before open() makes the host that reads them. Once
 * open() has succeeded, loadRules() hands grammars to the host and recordSite() puts the recording
 * site between engine and host. TearDown gives the engine its former site, destroys the host,
 * revokes the class and compares the task memory count with SetUp's.
 */
#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_factory.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_registry.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/sapi_token.h"
#include "sapi/recognizer/engine/base_directory.h"
#include "sapi/recognizer/engine/engine_class.h"

namespace qtest {

HRESULT RecordingSite::Recognition(const SPRECORESULTINFO* r) {
  if (!keepRecognitions) return inner->Recognition(r);
  Sent s{r->eResultType, r->ullStreamPosStart, r->ullStreamPosEnd, r->pPhrase != nullptr, {}, 0, 0};
  SPPHRASE* phrase = nullptr;
  // With no phrase, or when GetPhrase fails, the entry is still recorded, with an empty rule and
  // zeros.
  if (r->pPhrase && SUCCEEDED(r->pPhrase->GetPhrase(&phrase)) && phrase) {
    if (phrase->Rule.pszName) s.rule = phrase->Rule.pszName;
    s.position = phrase->ullAudioStreamPosition;
    s.elements = phrase->Rule.ulCountOfElements;
    // The rule name lives inside this block, which is why it was copied to a string first; an
    // unfreed block would fail TearDown's count.
    CoTaskMemFree(phrase);
  }
  sent.push_back(s);
  return S_OK;
}

namespace {

std::u16string keyOf(const std::u16string& subKey) {
  return subKey.empty() ? kEngineToken : kEngineToken + u"\\" + subKey;
}

}  // namespace

void SrEngineTest::SetUp() {
  EngineTest::SetUp();
  atl::ComPtr<IUnknown> factory;
  ASSERT_EQ(atl::Object<atl::ClassFactory<CSREngine>>::create(nullptr, nullptr, IID_IUnknown, factory.putVoid()), S_OK);
  ASSERT_EQ(CoRegisterClassObject(srengine::kEngineClass, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie_),
            S_OK);
  baseDirectory(u"\\");
  writeToken();
  // Taken last, as the baseline for TearDown; task memory that a test receives has to be freed
  // before then.
  taskBlocks_ = com::taskMemoryBlocks();
}

// Writes these four values and deletes nothing: a second call restores a removed value but leaves
// a test's additional ones. Attributes holds the language in hexadecimal, Languages in decimal:
// 0x409 = 4 x 256 + 9 = 1033.
void SrEngineTest::writeToken() {
  tokenString(u"", sapi::kTokenClsid, com::guidText(srengine::kEngineClass));
  tokenString(u"Attributes", u"Language", u"409");
  tokenString(u"Languages", u"1033", u"lang.bin");
  tokenDword(u"Parameters", u"G2PCacheCapacity", 100);
}

void SrEngineTest::TearDown() {
  // The host's own site again, for the host's last calls.
  if (host && host->engine() && site.inner) engine()->SetSite(site.inner);
  if (host) {
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host->protocolErrors().empty()) << host->protocolErrors().front();
  }
  host.reset();
  CoRevokeClassObject(cookie_);
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::taskMemoryBlocks(), taskBlocks_) << "task memory that no one freed";
  EngineTest::TearDown();
}

void SrEngineTest::tokenString(const std::u16string& subKey, const char16_t* name, const std::u16string& value) {
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, keyOf(subKey).c_str(), name, value), 0u);
}

void SrEngineTest::tokenDword(const std::u16string& subKey, const char16_t* name, uint32_t value) {
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, keyOf(subKey).c_str(), name, value), 0u);
}

void SrEngineTest::removeTokenValue(const std::u16string& subKey, const char16_t* name) {
  plat::RegKey key = nullptr;
  ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, keyOf(subKey).c_str(), &key), 0u);
  // The result is ignored, so removing an absent value passes, while a missing sub-key stops at
  // the assertion above.
  plat::regDeleteValue(key, name);
  plat::regCloseKey(key);
}

void SrEngineTest::baseDirectory(const std::u16string& value) {
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, kEnvironmentKey, kBaseDirectoryValue, value), 0u);
}

HRESULT SrEngineTest::open() {
  host = std::make_unique<sapi::host::RecoHost>();
  std::string why;
  return host->open(kEngineToken, &why);
}

void SrEngineTest::recordSite() {
  // Saved before the switch, because the recording site forwards QueryInterface and other calls
  // through this pointer.
  site.inner = engine()->Site();
  ASSERT_EQ(engine()->SetSite(&site), S_OK);
}

HRESULT SrEngineTest::loadRules(const std::string& rules, sapi::host::GrammarId* id) {
  // The counter gives each grammar of a test its own file: grammar1.xml, grammar2.xml and so on.
  const auto path = scratch.root().write("grammar" + std::to_string(++files_) + ".xml",
                                         "<GRAMMAR LANGID=\"409\">" + rules + "</GRAMMAR>");
  sapi::host::GrammarLoad loaded = sapi::host::loadGrammarFile(path.string(), 0x409);
  EXPECT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front().message);
  if (!loaded.ok) return E_FAIL;
  sapi::host::GrammarId ignored = 0;
  return host->loadGrammar(std::move(loaded.grammar), id ? id : &ignored);
}

}  // namespace qtest
