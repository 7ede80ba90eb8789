/*
 * Builds the linked SPVTEXTFRAG chain a converter reads from short lists of field values, and the
 * ConverterSetup that points at it. The chain only borrows memory: its nodes, texts and phone ids
 * belong to the fixture object. Each list() call rebuilds the nodes, so a test must finish with
 * one chain before it makes the next.
 */
#pragma once
// Engine-object tests: a broker that finds the server's 1252
// transliterator for "ENU", and SAPI fragment lists built from a few
// fields.
#include <deque>
#include <string>
#include <vector>

#include "platform/sapi/sapi_tts_engine.h"
#include "sapi/synthesizer/engine/frag_converter.h"
#include "tests/sapi/synthesizer/synth_fixture.h"

namespace qtest {

struct Frag {
  SPVACTIONS action = SPVA_Speak;
  std::u16string text;
  uint32_t volume = 100;
  int32_t rate = 0;
  int32_t pitch = 0;
  uint32_t silence = 0;
  const char16_t* category = nullptr;
  int32_t emphasis = 0;
  std::vector<SPPHONEID> phones = {};
};

class EngineTest : public SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    ASSERT_EQ(openBroker(serverComponents() + "tag@xlit/1252=LANGUAGE,ENU\n"), 0u);
  }

  // The fragments, one after the other in the application's text.
  const SPVTEXTFRAG* list(const std::vector<Frag>& frags) {
    nodes.clear();
    // Sized once before the loop, because pNext keeps addresses of elements and a later growth
    // could move them.
    nodes.resize(frags.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < frags.size(); ++i) {
      const Frag& f = frags[i];
      texts.push_back(f.text);
      phones.push_back(f.phones);
      phones.back().push_back(0);
      SPVTEXTFRAG& n = nodes[i];
      n.pNext = i + 1 < frags.size() ? &nodes[i + 1] : nullptr;
      n.State.eAction = f.action;
      n.State.Volume = f.volume;
      n.State.RateAdj = f.rate;
      n.State.PitchAdj.MiddleAdj = f.pitch;
      n.State.SilenceMSecs = f.silence;
      n.State.Context.pCategory = f.category;
      n.State.EmphAdj = f.emphasis;
      n.State.pPhoneIds = phones.back().data();
      n.pTextStart = texts.back().data();
      n.ulTextLen = uint32_t(f.text.size());
      n.ulTextSrcOffset = offset;
      offset += n.ulTextLen;
    }
    return nodes.data();
  }

  tts::ConverterSetup setup(const SPVTEXTFRAG* fragments, const char* code = "ENU") {
    tts::ConverterSetup s;
    s.heap = heap;
    s.broker = broker;
    s.fragments = fragments;
    s.languageCode = code;
    return s;
  }

  std::vector<SPVTEXTFRAG> nodes;
  // A deque leaves its elements in place on push_back, so pTextStart stays valid even for a short
  // string stored inside its own object.
  std::deque<std::u16string> texts;
  std::deque<std::vector<SPPHONEID>> phones;
};

}  // namespace qtest
