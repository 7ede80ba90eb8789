#pragma once
// Grapheme-to-phoneme objects over the espeak-ng plug-in of this build,
// loaded by the language code ENU from this edition's folder of libraries.
#include <string>

#include "recognizer/lexicon/g2p/g2p.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/lexicon/g2p/plugin/standin_environment.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

class EspeakG2pTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    env.open(QOLM_G2P_ENU_DIR, qtest::objectHeap());
  }
  void TearDown() override {
    env.close();
    FrameworkTest::TearDown();
  }
  // The object for the code from the folder of this build's libraries; null
  // (with the failure) when it does not load.
  FacBigG2P* open(const char16_t* code = u"ENU") {
    void* storage = HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P));
    const QxResult r = FacBigG2P_Con(storage, &owner, env.resource, code, u"\\");
    EXPECT_EQ(r, 0u);
    if (r == 0) return static_cast<FacBigG2P*>(storage);
    HeapObject__Delete(storage);
    return nullptr;
  }
  // The G2P interface as a consumer reaches it, by id.
  static const G2pIface& g2p(FacBigG2P* g) {
    return *ooc::interfaceTable<G2pIface>(ooc::interfaceOf(g, kG2pInterfaceId));
  }
  // A failure word as transcribe shows it: in brackets.
  static std::string failure(QxResult r) { return std::string("[").append(std::to_string(r)).append("]"); }
  // The word's transcription, or the failure word in brackets.
  static std::string transcribe(FacBigG2P* g, const std::u16string& word) {
    const QxResult r = g2p(g).Transcribe(g, word.c_str());
    if (r != 0) return failure(r);
    return std::string(static_cast<const char*>(g2p(g).GetResult(g, 0)), g2p(g).GetResultLength(g, 0));
  }

  int owner = 0;
  g2pstandin::Environment env;
};

}  // namespace qtest
