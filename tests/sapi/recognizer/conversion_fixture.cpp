/*
 * Runs the conversion engine behind a recognition host for one test. SetUp offers the engine's
 * class, open starts the host on it with the test's setup, and loaded grammars leave the rule
 * copies that description searches. The host is null until open, so loads and lookups must come
 * after it.
 */
#include "tests/sapi/recognizer/conversion_fixture.h"

#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "sapi/recognizer/grammar/rule_names.h"

namespace qtest {

void ConversionTest::SetUp() {
  PlatformTest::SetUp();
  ASSERT_EQ(offerConversionEngine(&cookie_), S_OK);
  taskBlocks_ = com::taskMemoryBlocks();
}

void ConversionTest::open() {
  // The engine copies nextSetup into a member as it is constructed, so this must precede the
  // host's open.
  ConversionEngine::nextSetup = setup;
  host = std::make_unique<sapi::host::RecoHost>();
  std::string why;
  ASSERT_EQ(host->open(kConversionToken, &why), S_OK) << why;
}

void ConversionTest::TearDown() {
  if (host) {
    EXPECT_TRUE(host->protocolErrors().empty()) << host->protocolErrors().front();
  }
  // The host goes before the task memory count below, so that blocks it still holds are not taken
  // for leaks.
  host.reset();
  ConversionEngine::nextSetup = ConversionSetup{};
  CoRevokeClassObject(cookie_);
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::taskMemoryBlocks(), taskBlocks_) << "task memory that no one freed";
  PlatformTest::TearDown();
}

HRESULT ConversionTest::loadXml(const std::string& xml, sapi::host::GrammarId* id) {
  // The counter gives each load its own file: grammar1.xml, then grammar2.xml.
  const auto path = scratch.root().write("grammar" + std::to_string(++files_) + ".xml", xml);
  sapi::host::GrammarLoad loaded = sapi::host::loadGrammarFile(path.string(), 0x409);
  EXPECT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front().message);
  if (!loaded.ok) return E_FAIL;
  return load(std::move(loaded.grammar), id);
}

HRESULT ConversionTest::load(sapi::host::Grammar grammar, sapi::host::GrammarId* id) {
  sapi::host::GrammarId ignored = 0;
  return host->loadGrammar(std::move(grammar), id ? id : &ignored);
}

const DescriptionCopy& ConversionTest::description(sapi::host::GrammarId grammar, const std::u16string& rule) {
  char16_t name[kRuleNameUnits];
  // Copies carry a name formatted from the rule's handle, so the lookup builds the same one; the
  // first match wins.
  FormatRuleName(kRuleNameLetter, ruleHandle(grammar, rule), name);
  for (const DescriptionCopy& d : engine()->descriptions) {
    if (d.name == name) return d;
  }
  ADD_FAILURE() << "no description of that rule";
  // Static, so the returned reference outlives the call.
  static const DescriptionCopy kNone;
  return kNone;
}

}  // namespace qtest
