/*
 * Checks a container of named parameters whose values have a default layer and an override layer,
 * the override hiding the default while it exists. A set that changes the value asks the listeners
 * of that name, stores the value and then tells them, and a notify callback may write further
 * parameters by a ripple. Recorder objects act as listeners and log what reaches them as
 * name=value texts, which the tests compare with expected lists. Other tests cover failed
 * allocations, copies between containers and integer values.
 */
#include "runtime/qx_paramc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

// A listener that records what it is asked and told. Values are texts with
// their NUL, so the recorder can read them back.
struct Recorder {
  std::vector<std::string> asked, told;
  // Either of these two fields can veto a set: a nonzero answer, or an allow of 0.
  QxResult answer = 0;
  int allow = 1;
  ParamContainer* container = nullptr;  // for ripples from the notify callback
  // A non-empty name makes the notify callback ripple; tests clear it to stop that.
  std::string rippleName, rippleValue;

  // The value is read as text without a null check, so this callback suits only sets that pass a
  // NUL-terminated text.
  static QxResult check(void* user, const char* name, const void* value, int* allowFlag) {
    auto* self = static_cast<Recorder*>(user);
    self->asked.push_back(std::string(name) + "=" + static_cast<const char*>(value));
    *allowFlag = self->allow;
    return self->answer;
  }
  static void notify(void* user, const char* name, const void* value) {
    auto* self = static_cast<Recorder*>(user);
    // A parameter can be known and yet have no value, so a null is logged as "(none)".
    self->told.push_back(std::string(name) + "=" + (value ? static_cast<const char*>(value) : "(none)"));
    if (!self->rippleName.empty()) {
      // The container accepts a ripple only while a set is running and refuses it otherwise.
      EXPECT_EQ(paramc_ParamRipple(self->container, self->rippleName.c_str(), self->rippleValue.c_str(),
                                   uint32_t(self->rippleValue.size() + 1)),
                0u);
    }
  }
};

class ParamContainerTest : public qtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(paramc_ObjOpen(0, rsrc, &pc), 0u);
  }
  // The container was opened on the base fixture's resource handle, so it is closed before the
  // base is torn down.
  void TearDown() override {
    EXPECT_EQ(paramc_ObjClose(pc), 0u);
    ResourceTest::TearDown();
  }

  // Takes the set call as a pointer, so one helper serves the calls of this signature. The stored
  // size includes the NUL: "50" is stored as 3 bytes.
  static QxResult setText(QxResult (*fn)(ParamContainer*, const char*, const void*, uint32_t), ParamContainer* c,
                          const char* name, const std::string& text) {
    return fn(c, name, text.c_str(), uint32_t(text.size() + 1));
  }
  // A null c stands for the fixture's own container; tests with a second one pass it in.
  QxResult setDefault(const char* name, const std::string& text, ParamContainer* c = nullptr) {
    return setText(paramc_ParamSetDefault, c ? c : pc, name, text);
  }
  QxResult setOverride(const char* name, const std::string& text, ParamContainer* c = nullptr) {
    return setText(paramc_ParamSetTmpOverride, c ? c : pc, name, text);
  }
  // The effective value as text, or "(none)" / "(unknown)".
  std::string get(const char* name, ParamContainer* c = nullptr) {
    const void* v = nullptr;
    uint32_t size = 0;
    if (paramc_ParamGet(c ? c : pc, name, &v, &size) != 0) return "(unknown)";
    // The size counts the NUL, which is cut off here: 3 bytes give the 2 characters of "50". This
    // fits only values that were stored with their NUL.
    return v ? std::string(static_cast<const char*>(v), size - 1) : "(none)";
  }
  // The container is handed the address of r, so r has to stay alive for as long as it can be
  // asked or told.
  void listen(const char* name, Recorder& r, bool withCheck = true) {
    r.container = pc;
    ASSERT_EQ(paramc_ListenerAdd(pc, name, &r, withCheck ? Recorder::check : nullptr, Recorder::notify), 0u);
  }

  // The effective value's address and size.
  const void* pointer(const char* name, ParamContainer* c = nullptr, uint32_t* size = nullptr) {
    const void* v = nullptr;
    EXPECT_EQ(paramc_ParamGet(c ? c : pc, name, &v, size), 0u);
    return v;
  }
  // Blocks on the heap (CE 6); the CE 5 heap is the C runtime's, where the
  // sanitizer build finds leaks instead.
  size_t blocks() const { return QX_EDITION_CE5 ? 0 : plat::heapBlockCount(static_cast<plat::Heap*>(heap)); }

  ParamContainer* pc = nullptr;
};

TEST_F(ParamContainerTest, OverrideShadowsTheDefaultUntilADefaultSetDropsIt) {
  ASSERT_EQ(setDefault("rate", "50"), 0u);
  EXPECT_EQ(get("rate"), "50");
  ASSERT_EQ(setOverride("rate", "80"), 0u);
  EXPECT_EQ(get("rate"), "80");
  // Setting a default also removes the override; if 80 were still there, it would go on hiding the
  // 60.
  ASSERT_EQ(setDefault("rate", "60"), 0u);
  EXPECT_EQ(get("rate"), "60");
  ASSERT_EQ(setOverride("rate", "90"), 0u);
  // The reset takes away overrides only, so the latest default shows again.
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(get("rate"), "60");
}

TEST_F(ParamContainerTest, PersistencyAndModeChooseTheLayer) {
  ASSERT_EQ(setText(paramc_ParamSet, pc, "v", "d"), 0u);  // persistency 0: default layer
  // With persistency 1 a plain set writes the override layer. The reset further down brings "d"
  // back, which shows that "o" did not replace it.
  ASSERT_EQ(paramc_ParamSetPersistency(pc, 1), 0u);
  ASSERT_EQ(setText(paramc_ParamSet, pc, "v", "o"), 0u);
  EXPECT_EQ(get("v"), "o");
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(get("v"), "d");
  ASSERT_EQ(paramc_ParamSetWithMode(pc, "v", "m", 2, 1), 0u);
  EXPECT_EQ(get("v"), "m");
  // The 2 is the size of "n" with its NUL and the 7 is the mode. The mode decides for this call
  // although persistency is still 1: the value survives the reset.
  ASSERT_EQ(paramc_ParamSetWithMode(pc, "v", "n", 2, 7), 0u);  // default layer, override dropped
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(get("v"), "n");
}

TEST_F(ParamContainerTest, SizeFollowsTheLastSetAndGetClearsItsOutputs) {
  ASSERT_EQ(paramc_ParamSetDefault(pc, "p", "abcdef", 6), 0u);
  // The second value is shorter than the first, so the size has to drop from 6 to 3 and not stay
  // at the larger one.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "p", "xyz", 3), 0u);
  const void* v = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(paramc_ParamGet(pc, "p", &v, &size), 0u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(static_cast<const char*>(v), 3), "xyz");
  // v and size still hold the results for "p", so the failed get has to clear both.
  EXPECT_EQ(paramc_ParamGet(pc, "q", &v, &size), qx::result(0x80002014));
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(size, 0u);
  // A null value of size 0 is accepted and makes a parameter that is known but has no value. A
  // null with a size of 4 is refused.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "empty", nullptr, 0), 0u);
  EXPECT_EQ(get("empty"), "(none)");
  EXPECT_EQ(paramc_ParamSetDefault(pc, "bad", nullptr, 4), qx::result(0x80002007));
  EXPECT_EQ(paramc_ParamGet(pc, nullptr, &v, &size), qx::result(0x80002007));
  EXPECT_EQ(paramc_ParamGet(nullptr, "p", &v, &size), qx::result(0x80002007));
}

TEST_F(ParamContainerTest, UnchangedValueAsksNobodyButIsStillStored) {
  ASSERT_EQ(setDefault("vol", "5"), 0u);
  Recorder r;
  listen("vol", r);
  ASSERT_EQ(setOverride("vol", "5"), 0u);  // equal to the effective value
  EXPECT_TRUE(r.asked.empty());
  EXPECT_TRUE(r.told.empty());
  ASSERT_EQ(setDefault("vol", "7"), 0u);  // drops the stored override
  EXPECT_EQ(get("vol"), "7");
  EXPECT_EQ(r.told, (std::vector<std::string>{"vol=7"}));
}

TEST_F(ParamContainerTest, AReadPointerSurvivesSetsThatKeepTheValue) {
  struct Case {
    const char* what;
    const char *defaultValue, *overrideValue;  // the state before; null: no override
    QxResult (*set)(ParamContainer*, const char*, const void*, uint32_t);
    bool sameLayer;  // the effective value stays in the layer it was read from
  };
  const Case cases[] = {
      {"same default", "abc", nullptr, paramc_ParamSetDefault, true},
      {"same override", "x", "abc", paramc_ParamSetTmpOverride, true},
      {"default equal to the override", "x", "abc", paramc_ParamSetDefault, true},
      {"override equal to the default", "abc", nullptr, paramc_ParamSetTmpOverride, false},
  };
  for (const Case& c : cases) {
    // Clears what the previous row left, so that each row starts with just the layers it sets up.
    ASSERT_EQ(paramc_ParamRemoveAll(pc), 0u);
    ASSERT_EQ(setDefault("p", c.defaultValue), 0u);
    if (c.overrideValue) {
      ASSERT_EQ(setOverride("p", c.overrideValue), 0u);
    }
    // This address is read again after the set, which works only if a set of equal bytes does not
    // free the buffer.
    const void* before = pointer("p");
    Recorder r;
    listen("p", r);
    ASSERT_EQ(setText(c.set, pc, "p", "abc"), 0u) << c.what;
    // In the last row the equal value goes into a new override, so the address may change. The old
    // bytes must still be there, as they remain the default.
    if (c.sameLayer) {
      EXPECT_EQ(pointer("p"), before) << c.what;
    }
    EXPECT_STREQ(static_cast<const char*>(before), "abc") << c.what;  // still held
    EXPECT_EQ(get("p"), "abc") << c.what;
    EXPECT_TRUE(r.told.empty()) << c.what;
    ASSERT_EQ(paramc_ListenerRemove(pc, "p", &r, Recorder::check, Recorder::notify), 0u);
  }

  // Whole-container copies leave alone a layer that already holds the bytes.
  ParamContainer* src = nullptr;
  ASSERT_EQ(paramc_ObjOpen(0, rsrc, &src), 0u);
  ASSERT_EQ(paramc_ParamRemoveAll(pc), 0u);
  ASSERT_EQ(setDefault("p", "abc"), 0u);
  ASSERT_EQ(setDefault("p", "abc", src), 0u);
  const void* before = pointer("p");
  // Both containers hold "abc" as the default of "p", so the copy has no reason to replace the
  // buffer in pc.
  ASSERT_EQ(paramc_ParamSilentCopy(pc, src), 0u);
  EXPECT_EQ(pointer("p"), before);
  ASSERT_EQ(paramc_ParamSilentBackupThenSet(pc, src, 0), 0u);
  EXPECT_EQ(pointer("p"), before);
  EXPECT_EQ(get("p"), "abc");
  EXPECT_EQ(paramc_ObjClose(src), 0u);
}

TEST_F(ParamContainerTest, SettingAPrefixOfItsOwnValueKeepsTheBufferAndTellsTheBytes) {
  // Nine bytes: the eight of the literal with its inner NUL, and the closing NUL.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "p", "abc\0defg", 9), 0u);
  Recorder r;
  listen("p", r);
  const void* own = pointer("p");
  // The source is the container's own buffer, so freeing it before the bytes are taken would read
  // released memory. The address stays and only the size goes from 9 to 4.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "p", own, 4), 0u);  // "abc" and its NUL
  uint32_t size = 0;
  EXPECT_EQ(pointer("p", nullptr, &size), own);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(r.told, (std::vector<std::string>{"p=abc"}));

  // A default set from a prefix of the override's own bytes drops the buffer
  // it was given; the listeners read the stored copy.
  ASSERT_EQ(paramc_ParamSetTmpOverride(pc, "p", "zz\0q", 5), 0u);
  r.told.clear();
  // The source lies in the override, which this very call drops, so the bytes must be copied into
  // the default layer before that buffer goes.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "p", pointer("p"), 3), 0u);
  EXPECT_EQ(get("p"), "zz");
  EXPECT_EQ(r.told, (std::vector<std::string>{"p=zz"}));
}

TEST_F(ParamContainerTest, AFailedAddOrStoreLeavesBothLayers) {
  ASSERT_EQ(setDefault("rate", "1"), 0u);
  ASSERT_EQ(setOverride("rate", "2"), 0u);
  Recorder r;
  listen("rate", r);
  using SetFn = QxResult (*)(ParamContainer*, const char*, const void*, uint32_t);
  for (SetFn set : {SetFn(paramc_ParamSetTmpOverride), SetFn(paramc_ParamSetDefault)}) {
    failNextAllocation();
    // Had the default set dropped the override before its store succeeded, the get below would
    // answer "1" and not "2".
    EXPECT_EQ(setText(set, pc, "rate", "a longer value"), qx::result(0x80002000));
    plat::faults::reset();
    EXPECT_EQ(get("rate"), "2");
    EXPECT_TRUE(r.told.empty());
  }
  // Removing the override uncovers the default, which the failed sets must not have touched
  // either.
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(get("rate"), "1");

  size_t held = blocks();
  // Fails the first allocation of the add, then the second and so on until it succeeds, so no step
  // is missed and the number of steps need not be known. After each failure the name must be
  // unknown and the block count back at its starting value.
  for (int n = 1;; ++n) {
    failNextAllocation(n);
    QxResult result = setDefault("volume", "9");
    plat::faults::reset();
    if (result == 0) break;
    EXPECT_EQ(result, qx::result(0x80002000)) << n;
    EXPECT_EQ(get("volume"), "(unknown)") << n;
    // On CE 5 blocks() gives 0 each time, so this comparison says something only on CE 6.
    EXPECT_EQ(blocks(), held) << n;
  }
  EXPECT_EQ(get("volume"), "9");
  EXPECT_EQ(get("rate"), "1");
}

TEST_F(ParamContainerTest, OpenOutOfMemory) {
  // The container, its lock (whose own failure is answered), its records.
  const QxResult expected[] = {qx::result(0x8000200A), qx::result(0x8140600A), qx::result(0x8000200A)};
  size_t held = blocks();
  for (int n = 1;; ++n) {
    ParamContainer* c = nullptr;
    failNextAllocation(n);
    QxResult result = paramc_ObjOpen(0, rsrc, &c);
    plat::faults::reset();
    if (result == 0) {
      // An open makes three allocations that can fail, so the fourth pass is the first to succeed.
      EXPECT_EQ(n, 4);
      EXPECT_EQ(paramc_ObjClose(c), 0u);
      break;
    }
    // Keeps the index into the three expected results in range.
    ASSERT_LE(n, 3);
    EXPECT_EQ(result, expected[n - 1]) << n;
    EXPECT_EQ(c, nullptr) << n;
    EXPECT_EQ(blocks(), held) << n;
  }
}

TEST_F(ParamContainerTest, ListenersAreAskedThenToldInOrder) {
  ASSERT_EQ(setDefault("voice", "anna"), 0u);
  Recorder first, silent, last;
  listen("voice", first);
  // Added without a check callback, so this listener is told about the set but has no say in it.
  listen("voice", silent, false);
  listen("voice", last);
  ASSERT_EQ(setOverride("voice", "ben"), 0u);
  EXPECT_EQ(first.asked, (std::vector<std::string>{"voice=ben"}));
  EXPECT_EQ(last.asked, (std::vector<std::string>{"voice=ben"}));
  EXPECT_EQ(silent.told, (std::vector<std::string>{"voice=ben"}));
  EXPECT_EQ(last.told, (std::vector<std::string>{"voice=ben"}));
}

TEST_F(ParamContainerTest, VetoLeavesEverythingUnchanged) {
  struct Case {
    QxResult answer;
    int allow;
  };
  // A refusal comes either as an error answer, even with the allow flag at 1, or as a good answer
  // with the flag at 0. The caller gets the same result word for both.
  for (Case c : {Case{qx::result(0x80002012), 1}, Case{0, 0}}) {
    ASSERT_EQ(setDefault("rate", "1"), 0u);
    Recorder veto, after;
    veto.answer = c.answer;
    veto.allow = c.allow;
    listen("rate", veto);
    listen("rate", after);
    EXPECT_EQ(setOverride("rate", "2"), qx::result(0x80002000));
    EXPECT_EQ(setDefault("rate", "3"), qx::result(0x80002000));
    EXPECT_EQ(get("rate"), "1");
    // The first refusal ends the asking, so the listener added later never hears of the set.
    // Nothing was stored, so nobody is told.
    EXPECT_TRUE(after.asked.empty());
    EXPECT_TRUE(veto.told.empty());
    // The recorders end with this pass of the loop, so they have to leave the container before
    // that.
    ASSERT_EQ(paramc_ListenerRemove(pc, "rate", &veto, Recorder::check, Recorder::notify), 0u);
    ASSERT_EQ(paramc_ListenerRemove(pc, "rate", &after, Recorder::check, Recorder::notify), 0u);
  }
}

TEST_F(ParamContainerTest, RippleWritesTheLayerOfTheRunningSet) {
  ASSERT_EQ(setDefault("voice", "anna"), 0u);
  ASSERT_EQ(setDefault("pitch", "low"), 0u);
  Recorder r, pitchListener;
  r.rippleName = "lang";  // unknown: the ripple adds it
  r.rippleValue = "de";
  listen("voice", r);
  listen("pitch", pitchListener);
  // The running set writes an override, so the ripple from its notify callback puts "de" into the
  // override layer of "lang".
  ASSERT_EQ(setOverride("voice", "ben"), 0u);
  EXPECT_EQ(get("lang"), "de");
  // The reset changes "voice" back to "anna" and so tells r again; with an empty name that message
  // starts no ripple.
  r.rippleName.clear();
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);  // it had an override only, no default
  // The name stays known after its only layer is gone, which is why this is not "(unknown)".
  EXPECT_EQ(get("lang"), "(none)");

  r.rippleName = "pitch";  // known: its listeners are told without being asked
  r.rippleValue = "high";
  // A default set is running this time, so the ripple writes the default layer of "pitch".
  ASSERT_EQ(setDefault("voice", "carl"), 0u);
  EXPECT_EQ(get("pitch"), "high");
  EXPECT_TRUE(pitchListener.asked.empty());
  EXPECT_EQ(pitchListener.told, (std::vector<std::string>{"pitch=high"}));

  EXPECT_EQ(paramc_ParamRipple(pc, "pitch", "x", 2), qx::result(0x80002000));  // no set running
}

TEST_F(ParamContainerTest, ResetTellsOnlyParametersWhoseValueChanged) {
  ASSERT_EQ(setDefault("a", "1"), 0u);
  ASSERT_EQ(setDefault("b", "1"), 0u);
  ASSERT_EQ(setDefault("c", "1"), 0u);
  ASSERT_EQ(setOverride("b", "2"), 0u);
  ASSERT_EQ(setOverride("c", "1"), 0u);  // override equal to the default
  Recorder r;
  listen("a", r);
  listen("b", r);
  listen("c", r);
  // Only "b" changes, from 2 to 1: "a" has no override, and the override of "c" equals its
  // default.
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(r.told, (std::vector<std::string>{"b=1"}));
  r.told.clear();
  // A forced notification passes on the current values whether or not they changed, and asks
  // nobody first.
  ASSERT_EQ(paramc_ForceNotifyListeners(pc), 0u);
  EXPECT_EQ(r.told, (std::vector<std::string>{"a=1", "b=1", "c=1"}));
  EXPECT_TRUE(r.asked.empty());
}

TEST_F(ParamContainerTest, RemoveAndListenerErrors) {
  Recorder r;
  // A listener can be added only to a parameter that exists, and the notify callback is required,
  // as the second refusal shows.
  EXPECT_EQ(paramc_ListenerAdd(pc, "p", &r, nullptr, Recorder::notify), qx::result(0x80002014));
  ASSERT_EQ(setDefault("p", "1"), 0u);
  EXPECT_EQ(paramc_ListenerAdd(pc, "p", &r, nullptr, nullptr), qx::result(0x80002007));
  listen("p", r);
  // Removing a single parameter is refused while a listener is attached to it.
  EXPECT_EQ(paramc_ParamRemove(pc, "p"), qx::result(0x80002000));
  // The check callback counts in the match: this listener was added with one, so asking for it
  // with null finds nothing.
  EXPECT_EQ(paramc_ListenerRemove(pc, "p", &r, nullptr, Recorder::notify), qx::result(0x80002014));
  ASSERT_EQ(paramc_ListenerRemove(pc, "p", &r, Recorder::check, Recorder::notify), 0u);
  EXPECT_EQ(paramc_ParamRemove(pc, "p"), 0u);
  EXPECT_EQ(paramc_ParamRemove(pc, "p"), qx::result(0x80002014));
  ASSERT_EQ(setDefault("q", "1"), 0u);
  listen("q", r);
  EXPECT_EQ(paramc_ParamRemoveAll(pc), 0u);  // listeners or not
  EXPECT_EQ(get("q"), "(unknown)");
}

TEST_F(ParamContainerTest, SilentCopyTakesBothLayersWithoutTellingAnyone) {
  ParamContainer* src = nullptr;
  ASSERT_EQ(paramc_ObjOpen(0, rsrc, &src), 0u);
  ASSERT_EQ(setDefault("rate", "1", src), 0u);
  ASSERT_EQ(setOverride("rate", "2", src), 0u);
  ASSERT_EQ(setDefault("vol", "9", src), 0u);
  ASSERT_EQ(setDefault("rate", "0"), 0u);
  Recorder r;
  listen("rate", r);
  // The source has 1 and 2 as the layers of "rate" and a default for "vol", which pc does not know
  // yet.
  ASSERT_EQ(paramc_ParamSilentCopy(pc, src), 0u);
  EXPECT_EQ(get("rate"), "2");
  EXPECT_EQ(get("vol"), "9");
  EXPECT_TRUE(r.asked.empty());
  EXPECT_TRUE(r.told.empty());
  ASSERT_EQ(paramc_ParamResetAllToDefault(pc), 0u);
  EXPECT_EQ(get("rate"), "1");  // the default layer came across too
  EXPECT_EQ(paramc_ParamRemove(pc, "vol"), 0u);  // added without listeners
  EXPECT_EQ(paramc_ObjClose(src), 0u);
}

TEST_F(ParamContainerTest, BackupThenSetTwiceRestoresTheTarget) {
  // The steps are run with both modes, and the results must be the same.
  for (int32_t mode : {1, 0}) {
    ParamContainer* src = nullptr;
    ASSERT_EQ(paramc_ObjOpen(0, rsrc, &src), 0u);
    ASSERT_EQ(paramc_ParamRemoveAll(pc), 0u);
    ASSERT_EQ(setDefault("rate", "t-rate"), 0u);
    ASSERT_EQ(setOverride("rate", "t-over"), 0u);
    ASSERT_EQ(setDefault("only-target", "t"), 0u);
    ASSERT_EQ(setDefault("rate", "s-rate", src), 0u);
    ASSERT_EQ(setDefault("only-source", "s", src), 0u);
    Recorder r;
    listen("rate", r);

    // Exchanges the contents, so src ends up as the backup of pc. For "rate", pc shows "s-rate"
    // only if its own override "t-over" has moved out to src.
    ASSERT_EQ(paramc_ParamSilentBackupThenSet(pc, src, mode), 0u);
    EXPECT_EQ(get("rate"), "s-rate") << mode;
    EXPECT_EQ(get("rate", src), "t-over") << mode;
    EXPECT_EQ(get("only-source"), "s") << mode;
    EXPECT_EQ(get("only-target", src), "t") << mode;

    // src now holds the old contents of pc, so the same call once more puts them back, the
    // override included.
    ASSERT_EQ(paramc_ParamSilentBackupThenSet(pc, src, mode), 0u);
    EXPECT_EQ(get("rate"), "t-over") << mode;
    EXPECT_EQ(get("only-target"), "t") << mode;
    EXPECT_TRUE(r.asked.empty());
    EXPECT_TRUE(r.told.empty());
    // r lives only for this pass, so it is taken off before pc is used again.
    ASSERT_EQ(paramc_ListenerRemove(pc, "rate", &r, Recorder::check, Recorder::notify), 0u);
    EXPECT_EQ(paramc_ObjClose(src), 0u);
  }
}

TEST_F(ParamContainerTest, IntegerForms) {
  ASSERT_EQ(paramc_ParamSetDefaultInt(pc, "n", 7), 0u);
  // The override -3 hides the default 7, and reading it back shows that the sign is kept.
  ASSERT_EQ(paramc_ParamSetTmpOverrideInt(pc, "n", -3), 0u);
  int32_t v = 0;
  ASSERT_EQ(paramc_ParamGetInt(pc, "n", &v), 0u);
  EXPECT_EQ(v, -3);
  ASSERT_EQ(paramc_ParamSetInt(pc, "m", 11), 0u);
  ASSERT_EQ(paramc_ParamGetInt(pc, "m", &v), 0u);
  EXPECT_EQ(v, 11);
  // Two bytes are fewer than the four of an int32_t, so the integer get has to refuse them and not
  // read past the value.
  ASSERT_EQ(paramc_ParamSetDefault(pc, "short", "ab", 2), 0u);
  EXPECT_EQ(paramc_ParamGetInt(pc, "short", &v), qx::result(0x80002012));
}

}  // namespace
