#pragma once
// A scratch platform, the conversion engine offered in process under a
// token of its own, and a recognition host open on it; the host's grammars
// are converted as they load. At the end: no protocol error, no task
// memory left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/reco_host.h"
#include "tests/sapi/recognizer/conversion_engine.h"
#include "tests/support/test_support.h"

namespace qtest {

class ConversionTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the host on the engine with the setup of the test (call once, after changing it).
  void open();
  // Loads a grammar from an XML file written from `xml`; the host's answer.
  HRESULT loadXml(const std::string& xml, sapi::host::GrammarId* id = nullptr);
  HRESULT load(sapi::host::Grammar grammar, sapi::host::GrammarId* id = nullptr);

  ConversionEngine* engine() const { return ConversionEngine::of(host->engine()); }
  // The copy of the description defined under the rule's name (fails the test when there is none).
  const DescriptionCopy& description(sapi::host::GrammarId grammar, const std::u16string& rule);
  uint32_t ruleHandle(sapi::host::GrammarId grammar, const std::u16string& rule) {
    return uint32_t(host->ruleHandle(grammar, rule));
  }

  ScratchPlatform scratch;
  DebugCapture debug;
  ConversionSetup setup;
  std::unique_ptr<sapi::host::RecoHost> host;

 private:
  uint32_t cookie_ = 0;
  size_t taskBlocks_ = 0;
  int files_ = 0;
};

}  // namespace qtest
