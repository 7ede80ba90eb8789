/*
 * Looks up parameter names in two separate tables, one for the recognizer and one reached through
 * FindFxParam, and checks the ids. The ids overlap, so an id means something only together with
 * its table: 2 is Accuracy in one and Sensitivity in the other.
 */
#include <gtest/gtest.h>

#include "platform/sapi/sapi_types.h"
#include "sapi/recognizer/params/param_names.h"

namespace {

TEST(ParamNames, EveryNameFindsItsId) {
  struct Case {
    const char16_t* name;
    bool recognizer;
    int32_t id;
  };
  // The recognizer ids tested go from 8 to 10, so an id can't be taken from a name's position in
  // this list.
  const Case cases[] = {
      {u"RecTrailingSilenceDetectionMode", true, 0}, {u"MinTrailingSilenceRec", true, 1},
      {u"Accuracy", true, 2},                        {u"Garbage", true, 3},
      {u"MaxNBest", true, 4},                        {u"SecondPassEnable", true, 5},
      {u"MaxNBestSecondPass", true, 6},              {u"ExtraEventEnable", true, 7},
      {u"InitBeamWidth", true, 8},                   {u"FirstPassDistanceApproximation", true, 10},
      {u"BOSEnable", false, 0},                      {u"FxTrailingSilenceDetectionMode", false, 1},
      {u"Sensitivity", false, 2},                    {u"AbsoluteThreshold", false, 3},
      {u"MinSpeech", false, 4},                      {u"MaxJumpBack", false, 5},
      {u"MinTrailingSilenceFx", false, 6},           {u"FarTalk", false, 7},
      {u"AutomaticGainControl", false, 8},           {u"TimeoutSilence", false, 9},
      {u"TimeoutSpeech", false, 10},
  };
  for (const Case& c : cases) {
    // -2 is neither an id nor the -1 of a failed lookup, so both outcomes show as a write.
    int32_t id = -2, other = -2;
    EXPECT_EQ(c.recognizer ? FindRecParam(c.name, &id) : FindFxParam(c.name, &id), S_OK);
    EXPECT_EQ(id, c.id);
    // Each name is in one table only.
    EXPECT_EQ(c.recognizer ? FindFxParam(c.name, &other) : FindRecParam(c.name, &other), SPERR_NOT_FOUND);
    EXPECT_EQ(other, -1);
  }
}

TEST(ParamNames, NamesCompareExactly) {
  int32_t id = 0;
  // Wrong case, a trailing space, a cut name, an empty one, and the shared beginning of
  // MinTrailingSilenceRec and MinTrailingSilenceFx: a prefix match would accept some of these.
  for (const char16_t* name : {u"accuracy", u"Accuracy ", u"Accurac", u"", u"MinTrailingSilence"}) {
    EXPECT_EQ(FindRecParam(name, &id), SPERR_NOT_FOUND);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(FindFxParam(name, &id), SPERR_NOT_FOUND);
  }
  EXPECT_EQ(FindRecParam(nullptr, &id), SPERR_NOT_FOUND);
  EXPECT_EQ(id, -1);
}

}  // namespace
