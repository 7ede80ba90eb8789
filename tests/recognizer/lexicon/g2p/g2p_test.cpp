#include "recognizer/lexicon/g2p/g2p.h"

#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "platform/plat_path.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/lexicon/g2p/plugin/spelling_inventory.h"
#include "tests/recognizer/lexicon/g2p/plugin/standin_environment.h"
#include "tests/recognizer/object_heap.h"

namespace {

class G2pTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    env.open(QOLM_G2P_PLUGIN_DIR, qtest::objectHeap());
  }
  void TearDown() override {
    env.close();
    FrameworkTest::TearDown();
  }
  // Constructs into fresh storage; on failure the storage is deleted.
  QxResult open(const char16_t* code, const char16_t* directory, FacBigG2P** out) {
    void* storage = HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P));
    if (!storage) return qx::result(0x85F0200A);
    const QxResult r = FacBigG2P_Con(storage, &owner, resource, code, directory);
    if (r != 0) {
      EXPECT_EQ(HeapObject__Delete(storage), 0u);
      return r;
    }
    *out = static_cast<FacBigG2P*>(storage);
    return 0;
  }
  FacBigG2P* openGood() {
    FacBigG2P* g = nullptr;
    EXPECT_EQ(open(u"ENU", u"\\ok\\", &g), 0u);
    return g;
  }
  // The G2P interface as a consumer sees it.
  static const G2pIface& iface(FacBigG2P* g) {
    void* p = ooc::interfaceOf(g, kG2pInterfaceId);
    EXPECT_EQ(p, &g->big.api.g2pIface);
    return *ooc::interfaceTable<G2pIface>(p);
  }
  static std::string result(FacBigG2P* g) {
    const G2pIface& m = iface(g);
    return std::string(static_cast<const char*>(m.GetResult(g, 0)), m.GetResultLength(g, 0));
  }
  int owner = 0;
  g2pstandin::Environment env;
  ResourceHandle& resource = env.resource;
};

TEST_F(G2pTest, LoadsThePluginOfTheCodeFromTheDirectory) {
  FacBigG2P* g = nullptr;
  // The code's case is kept; the library's name is in lower case.
  ASSERT_EQ(open(u"EnUS", u"\\ok\\", &g), 0u);
#if !QX_EDITION_CE5  // the CE 5 interface has no GetLanguage
  EXPECT_EQ(std::u16string(iface(g).GetLanguage(g)), u"EnU");
#endif
  EXPECT_EQ(ooc::asrBase(g).IsKindOf(g, kTypeG2P), 1);
  EXPECT_EQ(ooc::asrBase(g).IsKindOf(g, kTypeLexicon), 0);
  EXPECT_NE(g->big.instance, nullptr);
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

TEST_F(G2pTest, SpellsWordsByTheRules) {
  FacBigG2P* g = openGood();
  ASSERT_NE(g, nullptr);
  const struct {
    const char16_t* word;
    const char* phonemes;
  } cases[] = {
      {u"cat", "k a t"},          {u"Sheep", "S i: p"},   {u"church", "t&S V r t&S"},
      {u"ball", "b a l"},         {u"box", "b O k s"},    {u"Jungle", "d&Z V N l E"},
      {u"it's", "I t s"},         {u"-", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(iface(g).Transcribe(g, c.word), 0u);
    EXPECT_EQ(iface(g).GetResultCount(g), 1u);
    EXPECT_EQ(result(g), c.phonemes);
  }
  EXPECT_EQ(iface(g).ReleaseResult(g), 0u);
  EXPECT_EQ(iface(g).GetResultLength(g, 0), 0u);
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

TEST_F(G2pTest, ATranscriptionReplacesTheLastOne) {
  FacBigG2P* g = openGood();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(iface(g).Transcribe(g, u"cat"), 0u);
  const size_t withOne = liveBlocks();
  ASSERT_EQ(iface(g).Transcribe(g, u"dog"), 0u);
  EXPECT_EQ(liveBlocks(), withOne);  // the first message was closed
  EXPECT_EQ(result(g), "d O g");
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

// The array answers are the CE 6 interface's; the CE 5 one has the five
// result methods alone.
#if !QX_EDITION_CE5
TEST_F(G2pTest, ArrayAnswersCopyTheResultWithAZeroByte) {
  FacBigG2P* g = openGood();
  ASSERT_NE(g, nullptr);
  const size_t before = liveBlocks();
  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(iface(g).GetTranscriptions(g, u"cat", &array, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(array[0].type, 1u);
  ASSERT_EQ(array[0].size, 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(array[0].data), 6), std::string("k a t\0", 6));
  EXPECT_EQ(std::u16string(array[0].language), u"ENU");
  EXPECT_EQ(array[0].modelName, nullptr);
  EXPECT_EQ(array[0].engineName, nullptr);
  EXPECT_EQ(array[0].pos, -1);
  EXPECT_EQ(g->big.message, nullptr);  // the answer released the result
  EXPECT_EQ(iface(g).FreeTranscriptions(g, array), 0u);

  G2pPronunciation* list = nullptr;
  ASSERT_EQ(iface(g).GetPronunciationList(g, u"Sheep", &list, &count), 0u);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(list[0].length, 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(list[0].data), 7), std::string("S i: p\0", 7));
  EXPECT_EQ(iface(g).FreePronunciationList(g, list), 0u);
  EXPECT_EQ(liveBlocks(), before);

  // Out of memory anywhere on the way writes nothing out.
  QxResult r = 1;
  for (int n = 1; r != 0 && n < 50; ++n) {
    array = nullptr;
    count = 7;
    plat::faults::failAllocation(n);
    r = iface(g).GetTranscriptions(g, u"cat", &array, &count);
    plat::faults::reset();
    if (r != 0) {
      EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << n;
      EXPECT_EQ(array, nullptr);
      EXPECT_EQ(count, 7u);
    }
  }
  ASSERT_EQ(r, 0u);
  EXPECT_EQ(iface(g).FreeTranscriptions(g, array), 0u);
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}
#endif

TEST_F(G2pTest, TranscriptionFailures) {
  FacBigG2P* g = openGood();
  ASSERT_NE(g, nullptr);
  const std::u16string longest(kG2pLongestWord, u'a');
  const std::u16string tooLong(kG2pLongestWord + 1, u'a');
  const struct {
    const char16_t* word;
    QxResult expected;
  } cases[] = {
      {g2pstandin::kRefusedWord, g2pstandin::kRefusal},   // the plug-in's own failure
      {g2pstandin::kNoBlockWord, qx::result(0x81A02014)},  // no transcription block
      {tooLong.c_str(), qx::result(0x85F02009)},           // does not fit the word block
      {nullptr, qx::result(0x85F02006)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iface(g).Transcribe(g, c.word), c.expected);
    EXPECT_EQ(iface(g).GetResultLength(g, 0), 0u);
    EXPECT_EQ(iface(g).GetResult(g, 0), nullptr);
    // The object stays usable.
    ASSERT_EQ(iface(g).Transcribe(g, u"cat"), 0u);
    EXPECT_EQ(result(g), "k a t");
  }
  ASSERT_EQ(iface(g).Transcribe(g, longest.c_str()), 0u);
  EXPECT_EQ(result(g), "a");
  // A used count beyond the block is read only as far as the block holds.
  ASSERT_EQ(iface(g).Transcribe(g, g2pstandin::kOvercountWord), 0u);
  EXPECT_EQ(result(g), "O v E r k O V n t");
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

// A plug-in that cannot be loaded: the CE 5 library wrapper answers one
// word for every failure of its own.
const QxResult kNoLibrary = qx::kCe5 ? qx::result(0x81502014) : qx::result(0x8150201C);

TEST_F(G2pTest, LoadFailuresLeaveNothingBehind) {
  const size_t before = liveBlocks();
  const struct {
    const char16_t* code;
    const char16_t* directory;
    QxResult expected;
  } cases[] = {
      {u"ENU", u"\\absent\\", kNoLibrary},        // no such library
      {u"ENU", nullptr, kNoLibrary},              // the bare name is not on the search path
      {u"DEU", u"\\ok\\", kNoLibrary},            // no plug-in for that language
      {u"ENU", u"\\no-entry\\", qx::result(0x81502014)},      // no g2p_GetInterface
      {u"ENU", u"\\refuse-interface\\", g2pstandin::kRefusal},
      {u"ENU", u"\\refuse-open\\", g2pstandin::kRefusal},
      // Only letters and digits may become part of the library's path.
      {u"EN", u"\\ok\\", qx::result(0x85F02007)},
      {u"../", u"\\ok\\", qx::result(0x85F02007)},
      {u"E\\U", u"\\ok\\", qx::result(0x85F02007)},
      {u"EN ", u"\\ok\\", qx::result(0x85F02007)},
      {u"\u00C9NU", u"\\ok\\", qx::result(0x85F02007)},
      {nullptr, u"\\ok\\", qx::result(0x85F02007)},
  };
  for (const auto& c : cases) {
    FacBigG2P* g = nullptr;
    EXPECT_EQ(open(c.code, c.directory, &g), c.expected);
    EXPECT_EQ(liveBlocks(), before);
  }
}

// The second constructor: the plug-in "paxelg2p" with the code, by its name
// alone, which the platform looks for in its own folder.
TEST_F(G2pTest, TheOtherConstructorLoadsThePaxelPluginByName) {
  void* storage = HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P));
  ASSERT_EQ(FacBigG2P_ConPaxel(storage, &owner, resource, u"EnU"), 0u);
  auto* g = static_cast<FacBigG2P*>(storage);
#if !QX_EDITION_CE5  // the CE 5 interface has no GetLanguage
  EXPECT_EQ(std::u16string(iface(g).GetLanguage(g)), u"EnU");
#endif
  ASSERT_EQ(iface(g).Transcribe(g, u"cat"), 0u);
  EXPECT_EQ(result(g), "k a t");
  EXPECT_EQ(HeapObject__Delete(g), 0u);
  const size_t before = liveBlocks();
  const struct {
    const char16_t* code;
    QxResult expected;
  } cases[] = {
      {u"DEU", kNoLibrary},  // no such plug-in
      {u"E/U", qx::result(0x85F02007)},
      {nullptr, qx::result(0x85F02007)},
  };
  for (const auto& c : cases) {
    void* other = HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P));
    EXPECT_EQ(FacBigG2P_ConPaxel(other, &owner, resource, c.code), c.expected);
    EXPECT_EQ(HeapObject__Delete(other), 0u);
    EXPECT_EQ(liveBlocks(), before);
  }
}

TEST_F(G2pTest, AllocationFailureInTurn) {
  const size_t before = liveBlocks();
  QxResult r = 1;
  FacBigG2P* g = nullptr;
  for (int n = 1; r != 0 && n < 50; ++n) {
    plat::faults::failAllocation(n);
    r = open(u"ENU", u"\\ok\\", &g);
    plat::faults::reset();
    if (r != 0) {
      // The CE 5 library wrapper answers its one failure word for the
      // symbol name it could not allocate.
      if (!qx::kCe5 || r != kNoLibrary) {
        EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << n;
      }
      EXPECT_EQ(liveBlocks(), before) << n;
    }
  }
  ASSERT_EQ(r, 0u);
  const size_t open = liveBlocks();
  r = 1;
  for (int n = 1; r != 0 && n < 50; ++n) {
    plat::faults::failAllocation(n);
    r = iface(g).Transcribe(g, u"cat");
    plat::faults::reset();
    if (r != 0) {
      EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << n;
    }
    EXPECT_EQ(iface(g).ReleaseResult(g), 0u);
    EXPECT_EQ(liveBlocks(), open) << n;
  }
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(HeapObject__Delete(g), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

}  // namespace
