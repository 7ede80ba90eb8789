// The engine's numeric properties and the token's thresholds and
// parameter overrides, seen in the engine and in the engine objects.
#include <gtest/gtest.h>

#include "platform/plat_registry.h"
#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"

namespace {

using qtest::SrEngineTest;

// Looks at one setting from several sides: through the engine's property calls, in the machine's
// recognizer and front-end parameters, in the recognizer's active parameters and in the lists of
// pending overrides. The helpers reach the engine through the host, so open() must have succeeded
// before they are used.
class PropertyTest : public SrEngineTest {
 protected:
  HRESULT set(const char16_t* name, int32_t value) {
    return engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, name, value);
  }
  int32_t get(const char16_t* name, HRESULT* hr = nullptr) {
    // An unlikely start value, so that a 0 written by the engine can be told from an output left
    // alone.
    int32_t value = -99;
    const HRESULT got = engine()->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, name, &value);
    if (hr) *hr = got;
    return value;
  }
  int32_t rec(int32_t id) {
    int32_t v = 0;
    EXPECT_EQ(machine().GetRecParam(id, &v), S_OK);
    return v;
  }
  int32_t fx(int32_t id) {
    int32_t v = 0;
    EXPECT_EQ(machine().GetFxParam(id, &v), S_OK);
    return v;
  }
  // What the last commit chose for a recognizer parameter.
  int32_t committed(uint32_t id) {
    // The id goes in and the value comes back in the same pair. The question goes to the
    // recognizer through its function table, not through the machine's GetRecParam.
    RecParam pair{id, 0};
    CRecognizer* r = machine().Recognizer();
    EXPECT_EQ(r->Table().GetActiveParams(r->Object(), &pair, 1), 0u);
    return int32_t(pair.value);
  }
  bool pending(const PendingParams& p, uint32_t id) {
    // Find needs somewhere to put the value, but only whether an entry exists matters here.
    int32_t v = 0;
    return p.Find(id, &v);
  }
};

TEST_F(PropertyTest, Thresholds) {
  ASSERT_EQ(open(), S_OK);
  const struct {
    const char16_t* name;
    int32_t value;
    HRESULT expected;
  } cases[] = {
      {u"HighConfidenceThreshold", 40, E_FAIL},          // below normal (50)
      {u"HighConfidenceThreshold", 42949673, E_FAIL},    // beyond the range, and x 100 beyond 32 bits
      {u"NormalConfidenceThreshold", 81, E_FAIL},        // above high
      {u"NormalConfidenceThreshold", 19, E_FAIL},        // below low
      {u"LowConfidenceThreshold", -1, E_FAIL},
      {u"LowConfidenceThreshold", 25, S_OK},
      {u"AbsoluteRejectionThreshold", 10000, S_OK},
      {u"AbsoluteRejectionThreshold", 10001, E_FAIL},
      {u"HighConfidenceThreshold", 100, S_OK},
  };
  // The order counts, as each accepted value stays for the cases after it. The refusals are
  // measured against low 20, normal 50 and high 80; in the second one, 42949673 x 100 =
  // 4294967300, which would wrap to 4 in 32 bits.
  for (const auto& c : cases) EXPECT_EQ(set(c.name, c.value), c.expected) << c.value;
  const CConfidenceThresholds& t = engine()->Thresholds();
  // Confidence thresholds are kept as hundredths of a percent, so 25 becomes 2500, while the
  // absolute rejection threshold is kept as given.
  EXPECT_EQ(t.Low(), 2500u);
  EXPECT_EQ(t.Normal(), 5000u);
  EXPECT_EQ(t.High(), 10000u);
  EXPECT_EQ(t.AbsoluteRejection(), 10000u);
  EXPECT_EQ(get(u"LowConfidenceThreshold"), 25);
  EXPECT_EQ(get(u"AbsoluteRejectionThreshold"), 10000);
}

TEST_F(PropertyTest, ServerSettings) {
  ASSERT_EQ(open(), S_OK);
  HRESULT hr = S_OK;
  // S_FALSE is a success code, so a caller testing only SUCCEEDED does not notice an unknown name.
  EXPECT_EQ(set(u"NoSuchProperty", 1), S_FALSE);
  EXPECT_EQ(get(u"NoSuchProperty", &hr), 0);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(set(u"accuracy", 1), S_FALSE);  // names are compared exactly

  EXPECT_EQ(get(u"EnableResetOnNewAcqChannel"), 1);
  EXPECT_EQ(set(u"EnableResetOnNewAcqChannel", 0), S_OK);
  EXPECT_EQ(get(u"EnableResetOnNewAcqChannel"), 0);

  const struct {
    const char16_t* name;
    int32_t value;
    uint32_t mode, depth;
  } modes[] = {{u"UseTreeDynProg", 3, 2, 3}, {u"UseWordPairDynProg", 9, 1, 3}, {u"UseAutomaticDynProg", 9, 0, 3}};
  // Only the tree search takes its value as the depth. It runs first and sets 3; the other two
  // pass 9 and must leave that 3 in place.
  for (const auto& m : modes) {
    EXPECT_EQ(set(m.name, m.value), S_OK);
    EXPECT_EQ(engine()->DynamicProgramming(), m.mode);
    EXPECT_EQ(*engine()->TreeDepth(), m.depth);
  }

  EXPECT_EQ(get(u"G2PCacheCapacity"), 100);
  EXPECT_EQ(get(u"G2PCacheUpdatePosition"), 1);
  EXPECT_EQ(get(u"G2PCacheNrItems"), 0);
  EXPECT_EQ(set(u"G2PCacheReset", 0), S_OK);
}

TEST_F(PropertyTest, EngineParametersAndTheirOverrides) {
  ASSERT_EQ(open(), S_OK);
  SapiRecogMachine& m = machine();
  EXPECT_EQ(set(u"Accuracy", 80), S_OK);
  EXPECT_EQ(get(u"Accuracy"), 80);
  // The value is in force at once and is also kept as an override for later commits.
  EXPECT_TRUE(pending(m.PendingRecParams(), kRecParamAccuracy));

  EXPECT_EQ(set(u"Garbage", 5), S_OK);
  EXPECT_TRUE(pending(m.PendingRecParams(), kRecParamGarbage));
  // -1 drops the override and leaves the recognizer's value.
  EXPECT_EQ(set(u"Garbage", -1), S_OK);
  EXPECT_FALSE(pending(m.PendingRecParams(), kRecParamGarbage));
  EXPECT_EQ(rec(kRecParamGarbage), 5);

  EXPECT_EQ(set(u"AbsoluteThreshold", 9990), S_OK);
  EXPECT_EQ(fx(kFxAbsoluteThreshold), 9990);
  EXPECT_EQ(set(u"MaxNBest", 4), S_OK);
  EXPECT_EQ(m.Phrases().SlotCount(), 4u);
  EXPECT_EQ(get(u"MaxNBest"), 4);
  // Parameters without overrides are not kept.
  EXPECT_EQ(m.PendingRecParams().Count(), 1u);
  EXPECT_EQ(m.PendingFxParams().Count(), 0u);
}

TEST_F(PropertyTest, OverridesWinOverTheCommit) {
  ASSERT_EQ(open(), S_OK);
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  SapiRecogMachine& m = machine();
  ASSERT_EQ(m.ApplyGrammars(), S_OK);
  ASSERT_EQ(m.ActiveRules().size(), 1u);
  ASSERT_NE(m.Context(), nullptr);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  // With the optimal parameters the front end's trailing silence is half
  // the recognizer's that the commit chose.
  EXPECT_EQ(fx(kFxMinTrailingSilence), committed(kRecParamMinTrailingSilence) / 2);

  // 601 and 123 are chosen apart: half of 601 is 300, so a front end showing 123 must have it from
  // its own override and not from the recognizer's value.
  EXPECT_EQ(set(u"MinTrailingSilenceRec", 601), S_OK);
  EXPECT_EQ(set(u"MinTrailingSilenceFx", 123), S_OK);
  // Without a context, ApplyGrammars has to build one again, so the values read next have been
  // through another commit and are not just what SetPropertyNum left behind.
  m.ReleaseContext();
  ASSERT_EQ(m.ApplyGrammars(), S_OK);
  EXPECT_EQ(rec(kRecParamMinTrailingSilence), 601);
  EXPECT_EQ(fx(kFxMinTrailingSilence), 123);

  EXPECT_EQ(set(u"MinTrailingSilenceFx", -1), S_OK);
  EXPECT_EQ(set(u"MinTrailingSilenceRec", -1), S_OK);
  m.ReleaseContext();
  ASSERT_EQ(m.ApplyGrammars(), S_OK);
  // With both overrides gone, the rule of half the recognizer's value holds again.
  EXPECT_EQ(fx(kFxMinTrailingSilence), committed(kRecParamMinTrailingSilence) / 2);
  EXPECT_EQ(m.PendingRecParams().Count() + m.PendingFxParams().Count(), 0u);

  // Without them the front end keeps its own.
  m.SetUseOptimalParams(false);
  EXPECT_EQ(set(u"MinTrailingSilenceFx", 77), S_OK);
  // Drops the override but leaves 77 in the front end. With the optimal parameters off, the commit
  // below has no reason to replace it.
  EXPECT_EQ(set(u"MinTrailingSilenceFx", -1), S_OK);
  m.ReleaseContext();
  ASSERT_EQ(m.ApplyGrammars(), S_OK);
  EXPECT_EQ(fx(kFxMinTrailingSilence), 77);
}

TEST_F(PropertyTest, TokenThresholds) {
  tokenDword(u"Parameters", u"LowConfidenceThreshold", 30);
  tokenDword(u"Parameters", u"NormalConfidenceThreshold", 60);
  tokenDword(u"Parameters", u"AbsoluteRejectionThreshold", 5000);
  ASSERT_EQ(open(), S_OK);
  const CConfidenceThresholds& t = engine()->Thresholds();
  // The token uses the same scale as the properties: 30 is kept as 3000 and 60 as 6000.
  EXPECT_EQ(t.Low(), 3000u);
  EXPECT_EQ(t.Normal(), 6000u);
  EXPECT_EQ(t.High(), 8000u);  // the default
  EXPECT_EQ(t.AbsoluteRejection(), 5000u);
  host.reset();

  const struct {
    const char16_t* name;
    uint32_t value;
  } refused[] = {{u"LowConfidenceThreshold", 70},
                 {u"HighConfidenceThreshold", 50000000},
                 {u"AbsoluteRejectionThreshold", 10001}};
  // A low threshold of 70 replaces the 20 just seeded and lies above the normal 50; 50000000 x 100
  // is 5000000000, more than 32 bits hold; 10001 is one past the highest absolute rejection.
  for (const auto& r : refused) {
    writeToken();
    tokenDword(u"Parameters", u"LowConfidenceThreshold", 20);
    tokenDword(u"Parameters", u"NormalConfidenceThreshold", 50);
    tokenDword(u"Parameters", u"AbsoluteRejectionThreshold", 4000);
    tokenDword(u"Parameters", r.name, r.value);
    EXPECT_EQ(open(), E_FAIL) << r.value;
    // A failed open leaves the host object in place, so it is dropped before the next round makes
    // another.
    host.reset();
  }
}

TEST_F(PropertyTest, TokenOverrides) {
  const std::u16string o = u"Parameters\\Overrides";
  tokenDword(o + u"\\FxParams", u"AbsoluteThreshold", 9990);
  tokenDword(o + u"\\RecParams", u"MaxNBest", 5);
  tokenDword(o + u"\\RecParams", u"Accuracy", 80);
  tokenDword(o + u"\\CtxParams", u"Garbage", 4);
  tokenDword(o, u"UseOptimalParams", 0);
  tokenString(o, u"DynProg", u"UseWordPairDynProg");
  tokenDword(o, u"MaxTreeDepth", 9);
  ASSERT_EQ(open(), S_OK);
  // The token's 9990 is read relative to 10000, giving 9990 - 10000 = -10, whereas the same number
  // set as a property is stored as 9990.
  EXPECT_EQ(fx(kFxAbsoluteThreshold), -10);  // 10000 stands for 0
  EXPECT_EQ(rec(kRecParamAccuracy), 80);
  // Garbage was seeded under CtxParams, yet it is read back as a recognizer parameter like those
  // under RecParams.
  EXPECT_EQ(rec(kRecParamGarbage), 4);
  EXPECT_EQ(rec(kRecParamMaxNBest), 5);
  EXPECT_EQ(machine().Phrases().SlotCount(), 5u);
  EXPECT_FALSE(machine().UseOptimalParams());
  EXPECT_EQ(engine()->DynamicProgramming(), 1u);
  // The token's depth of 9 is not taken, because the chosen search is the word-pair one.
  EXPECT_EQ(*engine()->TreeDepth(), 0u);
  host.reset();

  // A tree search without depth takes 2.
  writeToken();
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, (qtest::kEngineToken + u"\\" + o).c_str(), u"DynProg",
                                     u"UseTreeDynProg"),
            0u);
  {
    plat::RegKey key = nullptr;
    ASSERT_EQ(plat::regOpenKey(plat::kHkeyLocalMachine, (qtest::kEngineToken + u"\\" + o).c_str(), &key), 0u);
    // writeToken leaves the Overrides keys alone, so the 9 seeded earlier would still be there and
    // would hide the default depth.
    plat::regDeleteValue(key, u"MaxTreeDepth");
    plat::regCloseKey(key);
  }
  ASSERT_EQ(open(), S_OK);
  EXPECT_EQ(engine()->DynamicProgramming(), 2u);
  EXPECT_EQ(*engine()->TreeDepth(), 2u);
  host.reset();

  // A name in neither table ends the set-up.
  tokenDword(o + u"\\RecInternalParams", u"NoSuchParameter", 1);
  // An unknown parameter name in the token makes the whole open fail, unlike an unknown property
  // name, which only gets S_FALSE.
  EXPECT_EQ(open(), SPERR_NOT_FOUND);
}

}  // namespace
