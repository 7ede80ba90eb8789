#pragma once
// Compiled context images recognised end to end: the image installed into
// the engine's context data and a low-level recognizer instance over
// fixture language data, fed with synthetic features.
#include <vector>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tests/recognizer/grammar/context/compiled_context_fixture.h"
#include "tools/fixtures/langdata_writer.h"

namespace qtest {

class RecognitionTest : public CompiledContextTest {
 protected:
  void TearDown() override;

  // The language data written from the description and opened; the
  // grammars take its language block.
  void useLanguage(const fixtures::LangDataDesc& desc);
  // The context's image installed in a new recognizer instance over the
  // data, second pass off.
  void install(const GrmCtxHandle* c);
  // The result released, the context removed and destroyed, the instance
  // destroyed: ready for another install.
  void uninstall();
  // The context's reachable states handed to the instance as its active
  // entries, as the recognizer object hands them on.
  void activate(GrmCtxHandle* c);
  // Start, the frames and end of input; `result` receives the engine's
  // result (the previous one is released first).
  void run(const std::vector<uint8_t>& frames);

  static QxResult acceptCandidate(const uint32_t*, uint32_t, uint32_t* accept, AsrOwnerPair*) {
    *accept = 1;
    return 0;
  }

  AsrOwnerCallbacks owner{nullptr, nullptr, nullptr, acceptCandidate};
  std::vector<uint8_t> langData;
  CtxDataHandle* data = nullptr;
  CtxContextHandle* installed = nullptr;
  RecognizerInstance* in = nullptr;
  LowLevelResult* result = nullptr;
};

}  // namespace qtest
