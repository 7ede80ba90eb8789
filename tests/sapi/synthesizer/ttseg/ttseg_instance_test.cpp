/*
 * Follows an instance from open to close and checks what each step leaves behind: the parameter
 * container on the resource record, the audio fetcher in the object registry, the loaded
 * components and the heap blocks. Refused opens, failing allocations, wrong handles and calls in
 * the wrong state are tried as well, and each has to leave things as they were. Tests that close
 * the instance themselves zero the handle, since the fixture would close it again.
 */
#include <gtest/gtest.h>

#include "platform/plat_heap.h"
#include "runtime/qx_objc.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_fixture.h"

namespace {

using ttsegtest::journal;

class TtsegInstanceTest : public qtest::TtsegTest {
 protected:
  // Puts the instance into the speaking state directly, without any speech, so the state checks
  // can be tested alone. Call idle before the test ends, or the close in TearDown is refused.
  void speaking() { ASSERT_EQ(srvspi_SecExToState(self()->section, nullptr, 0, ttseg::kSpeaking, nullptr), 0u); }
  void idle() { ASSERT_EQ(srvspi_SecExToState(self()->section, nullptr, 0, ttseg::kIdle, nullptr), 0u); }
};

TEST(TtsegInterfaceTest, VersionsZeroAndThreeGiveOneTable) {
  struct Case {
    uint32_t version;
    bool given;
  };
  // The CE 5 edition reads only the low byte of the version.
  const Case cases[] = {{0, true},  {3, true},           {1, false},
                        {2, false}, {256, qx::kCe5},     {259, qx::kCe5}};
  const TtsegInterface* first = nullptr;
  ASSERT_EQ(ttseg_GetInterface(0, &first), 0u);
  // 256 is 0x100 with low byte 0, and 259 is 0x103 with low byte 3, so an edition that looks at
  // the low byte takes them for versions 0 and 3. A refused version has to leave the output null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const TtsegInterface* t = nullptr;
    EXPECT_EQ(ttseg_GetInterface(c.version, &t), c.given ? 0u : qx::result(0x81202001));
    EXPECT_EQ(t, c.given ? first : nullptr);
  }
  // ORing the two checks both at once: the result is 0 only if each is 0.
  EXPECT_EQ(first->reserved[0] | first->reserved[1], 0u);
  EXPECT_EQ(first->ObjOpen, ttseg_ObjOpen);
  EXPECT_EQ(first->GetSpeechDBList, ttseg_GetSpeechDBList);
  // The reserved entries are real functions that return 0, not null pointers, so a caller that
  // goes through the table can call them.
  for (TtsegReservedFn f : {first->reserved17[0], first->reserved17[1], first->reserved17[2], first->reserved21})
    EXPECT_EQ(f(), 0u);
}

TEST_F(TtsegInstanceTest, OpenPublishesTheInstanceParametersAndRegistersTheAudioFetcher) {
  openClass();
  ASSERT_EQ(open(), 0u);
  EXPECT_EQ(instance.tag, uint32_t(kTtsegObjectTag));
  EXPECT_EQ(record->paramContainer, self()->current);
  for (auto [name, value] : {std::pair{"volume", "80"}, {"rate", "50"}, {"pitch", "50"}, {"markermode", "65529"},
                             {"typeofdoc", "Text"}, {"readmode", "2"}, {"typeofoutput", "1"},
                             {"typeofmarkup", "Standard"}, {"inputtypeofchar", "Standard"}})
    EXPECT_EQ(current(name), value) << name;
  EXPECT_STREQ(self()->markupKey, "Standard");
  EXPECT_EQ(loaded(), "- - -");  // no language asked for
  EXPECT_EQ(stateOf(self()), ttseg::kIdle);
  EXPECT_EQ(self()->applied.slot[ttseg::kMarkerSlot].value, ttseg::kUnset);
  EXPECT_NE(self()->dump, nullptr);

  // The open registers the fetcher under this name. The object got here is released again before
  // the instance is closed.
  RegisteredObject* fetcher = nullptr;
  ASSERT_EQ(objc_GetObject(registry, "AUDIO_FETCHER", &fetcher), 0u);
  EXPECT_EQ(fetcher->kind, 1u);
  EXPECT_EQ(fetcher->object.tag, 99u);
  EXPECT_EQ(objc_ReleaseObject(registry, "AUDIO_FETCHER"), 0u);
  EXPECT_EQ(ttseg_ResetAudioFetcher(self()), 0u);
  EXPECT_TRUE(journal().hasPrefix("af.reset#"));

  ASSERT_EQ(ttseg_ObjClose(instance), 0u);
  // The handle is dead now; zeroing it keeps TearDown from closing it a second time.
  instance = {};
  EXPECT_EQ(record->paramContainer, nullptr);
  // The close has to undo both publications: the record no longer points to the container, and the
  // registry no longer knows the fetcher.
  EXPECT_NE(objc_GetObject(registry, "AUDIO_FETCHER", &fetcher), 0u);
  EXPECT_TRUE(journal().hasPrefix("af.close#"));
  EXPECT_TRUE(qtest::LogLines::has("TTSEG Object Close : Successful End"));
}

TEST_F(TtsegInstanceTest, OpenWithALanguageLoadsItsComponents) {
  openClass();
  ASSERT_EQ(open({text(kTtsegLanguage, "English"), number(kTtsegTypeOfOutput, 1)}), 0u);
  EXPECT_EQ(results, (std::vector<uint32_t>{0, 0}));
  // No voice was named, so the priorities choose: bert's full font has 60, his reduced one 50,
  // anna's 40 and carl's 10.
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
  // The voice font is handed the instance's own container, not a copy, so it sees later parameter
  // changes.
  EXPECT_EQ(journal().lastVfParams, self()->current);
  EXPECT_TRUE(journal().has("vf.open", "cls=4242"));
  ASSERT_EQ(ttseg_ObjClose(instance), 0u);
  instance = {};
  for (const char* kind : {"pp.close#", "g2p.close#", "vf.close#"}) EXPECT_TRUE(journal().hasPrefix(kind)) << kind;
}

TEST_F(TtsegInstanceTest, OpenRefusals) {
  openClass();
  struct Case {
    const char* what;
    std::vector<TtsegParam> list;
    bool nullList;
    QxResult result;
  };
  const Case cases[] = {
      {"null list", {}, true, qx::result(0x81202012)},
      {"frequency 12", {number(kTtsegFrequency, 12)}, false, qx::result(0x81202007)},
      {"type of output 2", {number(kTtsegTypeOfOutput, 2)}, false, qx::result(0x81202007)},
      {"a language nobody has", {text(kTtsegLanguage, "Klingon")}, false, 0},
      {"a voice nobody has", {text(kTtsegVoice, "zoe")}, false, qx::result(0x81202014)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> out(2, 0xFFFFFFFF);
    // The handle starts with a non-null pointer on purpose: a refused open has to clear it, and a
    // handle that was null before could not show that.
    instance = SafeHandle{&out, 1};
    // The null list goes with a count of 2, since only a list that should have entries is wrong
    // when null.
    QxResult r = ttseg_ObjOpen(cls, rsrc, &callbacks, this, c.nullList ? nullptr : c.list.data(),
                               c.nullList ? 2 : uint16_t(c.list.size()), out.data(), &instance);
    EXPECT_EQ(r, c.result);
    if (r != 0) {
      EXPECT_EQ(instance.ptr, nullptr);
      EXPECT_EQ(record->paramContainer, nullptr);
      if (!c.nullList) {
        // A bad value is noted at its own entry with the code of the call. The unknown voice is
        // different: the entry itself is accepted with 0, and only the call as a whole fails with
        // 0x81202014.
        EXPECT_EQ(out[0], c.result == qx::result(0x81202014) ? 0u : c.result);
      }
    } else {
      // Nothing matching the language lets the open go on, without a voice.
      EXPECT_EQ(loaded(), "- - -");
      ASSERT_EQ(ttseg_ObjClose(instance), 0u);
    }
    // Drops the handle whatever came of the case, so that neither the next round nor TearDown
    // works on the planted pointer.
    instance = {};
  }
  // Neither a refused open nor a closed instance may leave its fetcher registered.
  RegisteredObject* fetcher = nullptr;
  EXPECT_NE(objc_GetObject(registry, "AUDIO_FETCHER", &fetcher), 0u);
}

TEST_F(TtsegInstanceTest, OpenWithoutATranscoderFails) {
  openClass(component("eng/qolm", "", {"COMPTYPE,TTSENGINE"}));
  // The two codes are ORed bit by bit: 0x8150200D | 0x81202000 is 0x8170200D.
  EXPECT_EQ(open(), qx::result(0x8150200D) | 0x81202000u);
  EXPECT_EQ(instance.ptr, nullptr);
  EXPECT_TRUE(qtest::LogLines::has("TTSEG Object Open: Error End"));
}

TEST_F(TtsegInstanceTest, OpenSurvivesEveryFailedAllocation) {
  openClass();
  // A first open loads the libraries, which the broker keeps.
  ASSERT_EQ(open({text(kTtsegLanguage, "English")}), 0u);
  ASSERT_EQ(ttseg_ObjClose(instance), 0u);
  instance = {};
  // The count is taken after the first close, so that the blocks kept for loaded libraries belong
  // to the baseline. On CE 5 the blocks are not compared, and 0 merely fills the place.
  const size_t held = qx::kCe5 ? 0 : plat::heapBlockCount(static_cast<plat::Heap*>(heap));
  // Round n lets the n-th allocation fail, which walks the failure through each step of the open.
  // The loop ends with the first open that succeeds; the limit of 400 stops it if that never
  // happens.
  for (int n = 1;; ++n) {
    failNextAllocation(n);
    QxResult r = open({text(kTtsegLanguage, "English")});
    // Disarms the failure before anything else runs, so that the checks, the final close and
    // TearDown do not meet it.
    plat::faults::reset();
    if (r == 0) break;
    ASSERT_LT(n, 400);
    EXPECT_NE(r & 0x80000000u, 0u) << n;
    EXPECT_EQ(instance.ptr, nullptr) << n;
    if (!qx::kCe5) {
      EXPECT_EQ(plat::heapBlockCount(static_cast<plat::Heap*>(heap)), held) << n;
    }
  }
  // The open that ended the loop must be complete: a failed allocation may not be passed over by
  // opening with an empty slot.
  EXPECT_EQ(loaded(), "pp/text/enu g2p/enu vf/enu/bert/full");
}

TEST_F(TtsegInstanceTest, HandlesAreChecked) {
  openClass();
  ASSERT_EQ(open(), 0u);
  // Both handles carry a live pointer with the tag of the other kind, so only the tag can give
  // them away.
  const SafeHandle asClass{instance.ptr, kTtsegClassTag};
  const SafeHandle asInstance{cls.ptr, kTtsegObjectTag};
  uint16_t count = 0;
  EXPECT_EQ(ttseg_ObjClose(asClass), qx::result(0x81202008));
  EXPECT_EQ(ttseg_GetParams(asClass, nullptr, &count), qx::result(0x81202008));
  EXPECT_EQ(ttseg_Break(SafeHandle{}), qx::result(0x81202008));
  EXPECT_EQ(ttseg_ClassClose(asInstance), qx::result(0x81202008));
  // The output is the handle of the open instance. It has to survive the refusal, because TearDown
  // can close the class only after the instance.
  EXPECT_EQ(ttseg_ObjOpen(asInstance, rsrc, &callbacks, nullptr, nullptr, 0, nullptr, &instance),
            qx::result(0x81202008));
  EXPECT_EQ(ttseg_ClassOpen(brokerClass, rsrc, nullptr), qx::result(0x81202007));
}

TEST_F(TtsegInstanceTest, TheClassStaysWhileAnInstanceIsOpen) {
  openClass();
  ASSERT_EQ(open({text(kTtsegVoice, "anna")}), 0u);
  // The refused close has to leave the class whole; TearDown closes it after the instance.
  EXPECT_EQ(ttseg_ClassClose(cls), qx::result(0x81202011));
  EXPECT_TRUE(qtest::LogLines::has("Some TTSEG objects not closed yet"));
  // Both stay usable.
  EXPECT_EQ(set({number(kTtsegVolume, 10)}), 0u);
  uint32_t count = 0;
  // A null list asks only for the count. It is 1, although two eng/ entries are configured,
  // because only eng/qolm has the TTSENGINE type.
  EXPECT_EQ(ttseg_GetProductList(cls, 0, 0, nullptr, &count), 0u);
  EXPECT_EQ(count, 1u);
}

TEST_F(TtsegInstanceTest, StatesRefuseWorkThatMustWait) {
  openClass();
  ASSERT_EQ(open({text(kTtsegVoice, "anna")}), 0u);
  EXPECT_EQ(ttseg_Break(instance), qx::result(0x81202011));  // nothing to interrupt
  EXPECT_TRUE(qtest::LogLines::has("TTSEG object is busy"));

  // While speaking, a volume change goes through, but a change of voice, a reset and a close are
  // refused as busy.
  speaking();
  EXPECT_EQ(set({number(kTtsegVolume, 0)}), 0u);
  EXPECT_EQ(current("volume"), "0");
  EXPECT_EQ(set({text(kTtsegVoice, "bert")}), qx::result(0x81202011));
  const uint32_t id = kTtsegPitch;
  uint32_t result = 0;
  EXPECT_EQ(ttseg_ResetParams(instance, &id, 1, &result), qx::result(0x81202011));
  EXPECT_EQ(ttseg_ObjClose(instance), qx::result(0x81202011));
  EXPECT_TRUE(qtest::LogLines::has("TTSEG Object busy"));
  EXPECT_EQ(ttseg_Break(instance), 0u);
  EXPECT_EQ(stateOf(self()), ttseg::kInterrupted);
  // Only a speaking instance can be interrupted; a second break finds it interrupted already.
  EXPECT_EQ(ttseg_Break(instance), qx::result(0x81202011));
  idle();
  // The refused change to bert has left no trace in the container.
  EXPECT_EQ(current("voice"), "anna");
}

}  // namespace
