// The context objects: what construction refuses, the blob in its formats,
// rule states across grammars and the notices the recognizer gets.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/framework/binblock.h"
#include "tests/recognizer/api/api_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

class CtxObjectTest : public ApiTest {
 protected:
  // Returns the result code instead of expecting success, for tests of refusals. A refused context
  // is not kept, as there is no object to delete.
  QxResult tryContext(std::vector<const void*> grammars, uint32_t options = 0) {
    const void* c = nullptr;
    const QxResult r = create().CreateContextWithResults(factory, grammars.data(), uint32_t(grammars.size()), options,
                                                         nullptr, nullptr, &c);
    if (r == 0) keep(ctxObject(c));
    return r;
  }
  // A grammar made outside the factory with its own data version.
  const void* grammarOfVersion(const char* version) {
    void* o = HeapObject__Alloc(qtest::objectHeap(), sizeof(EngineModeGrammar));
    const Sapi5GrammarHeader header{kSapi5DescKind, u"other"};
    // Calls the constructor directly because the factory's CreateGrammar has no parameter for the
    // version. A null version is accepted and makes a grammar that goes together with others.
    EXPECT_EQ(EngineModeGrammar_Con(o, factory, factory->resource, factory->language, &factory->parserIface, version,
                                    lexicon(), &header, 0, 0, nullptr, nullptr),
              0u);
    keep(o);
    // The interface, as grammar() returns it, so that grm() and grmObject() work on it too.
    return &static_cast<EngineModeGrammar*>(o)->grm.grmIface;
  }
};

TEST_F(CtxObjectTest, RefusesGrammarsOfOneNameOrAnotherDataVersion) {
  const void* a = grammar(u"same");
  const void* b = grammar(u"same");
  // The two rules have different names, <words> and <loop>, so the clash can come only from the
  // grammars' own name.
  ASSERT_EQ(defineWordList(a), 0u);
  ASSERT_EQ(defineLoop(b), 0u);
  // The CE 5 edition lets grammars of one name share a context (its server
  // names every grammar alike).
  if (qx::kCe5) {
    // Here the context is built and holds both grammars, which is why the deletion at the end of
    // the test is left to the other edition.
    const void* both = context({a, b});
    EXPECT_EQ(static_cast<CtxGrmObject*>(ctxObject(both))->grammarCount, 2u);
  } else {
    EXPECT_EQ(tryContext({a, b}), 0x85F0341Du);
  }
  // A grammar states its data version once user-word data raised its revision.
  const void* other = grammarOfVersion("12345");
  ASSERT_EQ(defineWordList(other), 0u);
  const std::string blob = "blob";
  const PublicTranscription user{2, blob.data(), uint32_t(blob.size()), {}, nullptr, nullptr, -1};
  ASSERT_EQ(grm(other).SetWordTranscriptions(grmObject(other), GrmWordKey{0, u"alpha"}, &user, 1), 0u);
  // Checked first, because the refusal below shows something about versions only if the grammar
  // really states one.
  ASSERT_STREQ(grm(other).GetDataVersion(grmObject(other)), "12345");
  // The same code as for loading a buffer context's blob of another data version.
  EXPECT_EQ(tryContext({a, other}), 0x85F02280u);
  const void* none = grammarOfVersion(nullptr);
  ASSERT_EQ(defineLoop(none, u"<pairs>"), 0u);
  EXPECT_EQ(tryContext({a, none}), 0u);
  // Both grammars are still free to close: the refused contexts hold nothing.
  if (!qx::kCe5) {
    EXPECT_EQ(drop(grmObject(b)), 0u);
  }
}

TEST_F(CtxObjectTest, ResolvesWithoutAnImageWhenAsked) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  // With this option the grammars are resolved and the grammar context exists, but no engine
  // context is made from it.
  const void* c = context({g}, kGrmCtxResolveOnly);
  auto* o = static_cast<CtxGrmObject*>(ctxObject(c));
  EXPECT_EQ(o->engineContext, nullptr);
  EXPECT_NE(ctx(c).GetGrammarContext(o), nullptr);
  EXPECT_EQ(ctx(c).GetGrammarKindFlag(o), 0u);
}

// One piece of a blob. The bytes are a copy, so they can be compared after the reader is closed.
struct Chunk {
  uint32_t id;
  std::vector<uint8_t> bytes;
};

// Splits a blob into its chunks in stored order and tells through foreign whether it was written
// in the other byte order. A nonzero result of the reader ends the loop, so an error in the middle
// shows as missing chunks.
std::vector<Chunk> chunks(const void* blob, uint32_t size, bool* foreign) {
  BinBlockReader reader;
  EXPECT_EQ(BinBlockReader_Con(&reader, blob, size), 0u);
  EXPECT_EQ(BinBlockReader_GetType(&reader), 32u);
  *foreign = BinBlockReader_IsForeignOrder(&reader) != 0;
  std::vector<Chunk> out;
  BinBlockReader_Rewind(&reader);
  uint32_t id = 0, bytes = 0;
  void* payload = nullptr;
  while (BinBlockReader_NextChunk(&reader, &id, &bytes, &payload) == 0) {
    const auto* p = static_cast<const uint8_t*>(payload);
    out.push_back({id, std::vector<uint8_t>(p, p + bytes)});
  }
  BinBlockReader_Term(&reader);
  return out;
}

TEST_F(CtxObjectTest, WritesItsBlobInEveryFormat) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  void* o = ctxObject(c);
  const GrmCtxHandle* grammarContext = ctx(c).GetGrammarContext(o);
  // The length is given because the text contains zeros, at which a plain conversion would stop
  // after ".START". It is 7 + 6 + 6 + 6 = 25, counting the zero after each name.
  const std::string names = std::string(".START\0.STOP\0alpha\0bravo\0", 25);
  const auto wide = [&](uint32_t width, bool swap) {
    std::vector<uint8_t> out;
    for (char ch : names) {
      // Widens a character by zeros. With width 2, 'a' becomes 61 00, or 00 61 when swapped; with
      // width 4 it becomes 61 00 00 00.
      for (uint32_t k = 0; k < width; ++k) out.push_back(uint8_t(swap ? (k == width - 1 ? ch : 0) : (k == 0 ? ch : 0)));
    }
    return out;
  };
  struct Case {
    bool explicitFormat;
    // The first three apply to GetBlobEx alone and stay 0 in the cases that go through GetBlob.
    uint32_t byteOrder, width, platform, names, values;
    std::vector<uint32_t> ids;
    std::vector<uint8_t> nameBytes;  // empty: no names chunk
  };
  // The first two chunks are in every blob; the values (2) come before the names (1) when both are
  // asked for. GetBlob writes names two bytes wide. In the third case platform is 0 and the names
  // come out one byte wide although the width says 2.
  const std::vector<Case> cases = {
      {false, 0, 0, 0, 0, 0, {0xDDDD, 0}, {}},
      {false, 0, 0, 0, 1, 1, {0xDDDD, 0, 2, 1}, wide(2, false)},
      {true, 0, 2, 0, 1, 0, {0xDDDD, 0, 1}, std::vector<uint8_t>(names.begin(), names.end())},
      {true, 0, 4, 1, 1, 0, {0xDDDD, 0, 1}, wide(4, false)},
      {true, 1, 2, 1, 1, 1, {0xDDDD, 0, 2, 1}, wide(2, true)},
  };
  for (const Case& k : cases) {
    void* blob = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(k.explicitFormat ? ctx(c).GetBlobEx(o, k.byteOrder, k.width, k.platform, k.names, k.values, &blob, &size)
                               : ctx(c).GetBlob(o, k.names, k.values, &blob, &size),
              0u);
    bool foreign = false;
    const std::vector<Chunk> got = chunks(blob, size, &foreign);
    EXPECT_EQ(foreign, k.byteOrder != 0);
    std::vector<uint32_t> ids;
    for (const Chunk& ch : got) ids.push_back(ch.id);
    EXPECT_EQ(ids, k.ids);
    // The comparison of the ids does not stop the test, so the size is checked before the chunks
    // are indexed.
    if (got.size() >= 2) {
      EXPECT_EQ(got[0].bytes.size() % 4, 0u);
      EXPECT_NE(std::string(got[0].bytes.begin(), got[0].bytes.end()).find(factory->language->languageName),
                std::string::npos);
      EXPECT_EQ(got[1].bytes.size(), grammarContext->imageSize);
      // In the other byte order the image's words are swapped, so there only its size can be
      // compared with the original.
      if (!foreign) {
        EXPECT_EQ(std::memcmp(got[1].bytes.data(), grammarContext->image, grammarContext->imageSize), 0);
      }
    }
    for (const Chunk& ch : got) {
      if (ch.id == 1) {
        EXPECT_EQ(ch.bytes, k.nameBytes);
      }
      if (ch.id == 2) {
        // Four values of 4 bytes, for .START, .STOP, alpha and bravo. Bravo's is at offset 12 and
        // is 1; stored in the other order as 00 00 00 01, it reads back as 0x01000000.
        ASSERT_EQ(ch.bytes.size(), 16u);
        // The boundary states' value, then the words' values 0 and 1.
        uint32_t third = 0;
        std::memcpy(&third, ch.bytes.data() + 12, 4);
        EXPECT_EQ(third, foreign ? 0x01000000u : 1u);
      }
    }
    EXPECT_EQ(ctx(c).FreeBlob(o, blob), 0u);
  }
  void* blob = nullptr;
  uint32_t size = 0;
  // A width of 3 is refused, so there is no blob to free.
  EXPECT_EQ(ctx(c).GetBlobEx(o, 0, 3, 1, 1, 0, &blob, &size), qx::result(0x85F02012));
}

// A recognizer's notices, as names.
struct Notices {
  // Must stay the first member: the tests pass the struct's own address as the notify interface,
  // and the handlers cast that pointer back.
  const RecNotifyIface* iface;
  std::vector<std::string> heard;
};
Notices* of(void* n) { return static_cast<Notices*>(n); }
template <class... Args>
QxResult note(const char* what, void* n, Args...) {
  // Records the name alone, so tests compare the kind and order of notices but not their
  // arguments. The 0 returned reports success to the sender.
  of(n)->heard.push_back(what);
  return 0;
}
const RecNotifyIface kNotices = [] {
  // Entries not assigned below stay null, so a test that expects another notice has to add its
  // handler here.
  RecNotifyIface t{};
  t.OnCtxActivateAllRules = [](void* n, const void*) { return note("ctx on", n); };
  t.OnCtxDeactivateAllRules = [](void* n, const void*) { return note("ctx off", n); };
  t.OnGrmActivateAllRules = [](void* n, const void*, const void*) { return note("grammar on", n); };
  t.OnGrmDeactivateAllRules = [](void* n, const void*, const void*) { return note("grammar off", n); };
  t.OnGrmActivateRules = [](void* n, const void*, const void*, const char16_t* const*, uint32_t) {
    return note("rules on", n);
  };
  t.OnGrmDeactivateRules = [](void* n, const void*, const void*, const char16_t* const*, uint32_t) {
    return note("rules off", n);
  };
  t.OnCtxSetRuleStates = [](void* n, const void*, const GrmRuleStatePair*, uint32_t) { return note("states", n); };
  return t;
}();

TEST_F(CtxObjectTest, SwitchesTheRulesOfEveryGrammarAndTellsTheRecognizer) {
  const void* a = grammar(u"a");
  const void* b = grammar(u"b");
  ASSERT_EQ(defineWordList(a), 0u);
  ASSERT_EQ(defineLoop(b), 0u);
  const void* c = context({a, b});
  void* o = ctxObject(c);
  const void* ctxGrm = ooc::interfaceOf(o, kCtxGrmInterfaceId);
  const CtxGrmIface& t = *ooc::interfaceTable<CtxGrmIface>(ctxGrm);
#if !QX_EDITION_CE5
  EXPECT_EQ(t.GetCtx(o), c);  // the CE 5 CtxGrm carries the Ctx methods itself
#endif
  const char16_t** ids = nullptr;
  uint32_t count = 0;
  // Taken before the names are fetched; the same number after FreeRuleIds shows that nothing stays
  // allocated, even for a list of 0 names.
  const size_t before = liveBlocks();
  ASSERT_EQ(t.GetRuleIds(o, &ids, &count), 0u);
  // The names of the grammars' name items, which rule definitions make none of.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(t.FreeRuleIds(o, ids), 0u);
  EXPECT_EQ(liveBlocks(), before);
  Notices n{&kNotices, {}};
  // The struct collects notices over both switches, and the queries in between add none.
  ASSERT_EQ(ctx(c).DeactivateAllRules(o, &n), 0u);
  uint32_t* indices = nullptr;
  ASSERT_EQ(ctx(c).GetActiveRules(o, &indices, &count), 0u);
  EXPECT_EQ(count, 1u);  // the start state alone
  EXPECT_EQ(ctx(c).FreeActiveRules(o, indices), 0u);
  ASSERT_EQ(ctx(c).ActivateAllRules(o, &n), 0u);
  ASSERT_EQ(ctx(c).GetActiveRules(o, &indices, &count), 0u);
  EXPECT_GT(count, 4u);
  EXPECT_EQ(ctx(c).FreeActiveRules(o, indices), 0u);
  // Each switch sends one notice for each of the two grammars, then the rule states, then the
  // context's own notice: four for off and four for on.
  EXPECT_EQ(n.heard, (std::vector<std::string>{"grammar off", "grammar off", "states", "ctx off", "grammar on",
                                               "grammar on", "states", "ctx on"}));
}

// A rule whose only word the lexicon cannot transcribe stays undefined: its
// grammar alone can say nothing, and beside another grammar the context is
// built but the rule cannot be switched on. Neither edition reports running
// out of memory: the words are the same in both.
TEST_F(CtxObjectTest, AWordWithoutPronunciationLeavesItsRuleOutOfTheContext) {
  const void* lone = grammar(u"lone");
  RuleDescription d;
  d.wordArc(d.word(u"charlie"), kBothEnds, 0);
  // The definition fails, but the grammar object stays usable and can still be put into a context
  // beside another one.
  EXPECT_EQ(grm(lone).DefineRule(grmObject(lone), lexicon(), u"<c>", d.desc(), kGrmRuleRoot), 0x8210f40cu);
  EXPECT_EQ(tryContext({lone}), 0x82107468u);

  const void* words = grammar(u"words");
  ASSERT_EQ(defineWordList(words), 0u);
  // Both orders are tried, so the outcome cannot depend on whether the grammar with the undefined
  // rule comes first.
  for (const auto& order : {std::vector<const void*>{lone, words}, std::vector<const void*>{words, lone}}) {
    const void* c = context(order);
    ASSERT_NE(c, nullptr);
    const void* ctxGrm = ooc::interfaceOf(ctxObject(c), kCtxGrmInterfaceId);
    Notices n{&kNotices, {}};
    const char16_t* names[] = {u"<c>"};
    // Asking for the undefined rule by name fails, and the recognizer gets no notice of it.
    // Switching on all rules, below, succeeds all the same.
    EXPECT_EQ(grm(lone).ActivateRules(grmObject(lone), ctxGrm, names, 1, &n), 0x8210740bu);
    EXPECT_TRUE(n.heard.empty());
    EXPECT_EQ(ctx(c).ActivateAllRules(ctxObject(c), &n), 0u);
  }
}

#if QX_EDITION_CE5
// The CE 5 Ctx carries at entry 11 the compiled image's search setting A,
// which that edition's recognizer server reads: 200 for a word list.
TEST_F(CtxObjectTest, TheCe5CtxAnswersTheSearchSettingOfItsImage) {
  const void* words = grammar(u"words");
  ASSERT_EQ(defineWordList(words), 0u);
  const void* loop = grammar(u"loop");
  ASSERT_EQ(defineLoop(loop), 0u);
  // Each grammar gets a context of its own, so the setting comes from one rule's image. The loop
  // gives 700, the value an empty buffer context has too.
  const std::pair<const void*, uint32_t> cases[] = {{words, 200}, {loop, 700}};
  for (const auto& [g, expected] : cases) {
    const void* c = context({g});
    uint32_t a = 0;
    ASSERT_EQ(ctx(c).GetSearchSettingA(ctxObject(c), &a), 0u);
    EXPECT_EQ(a, expected);
  }
}
#endif

}  // namespace
}  // namespace qtest
