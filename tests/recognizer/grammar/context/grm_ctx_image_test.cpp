// The compiled context image: its bytes, the start-state repair, the
// language check, the word-list and spelling flags, and the queries.
#include <algorithm>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/context/context_fixture.h"

namespace qtest {
namespace {

using Bytes = std::vector<uint8_t>;

struct ImageBuilder {
  Bytes out;
  void u32(uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void u16(uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void text(const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }
  void filler(size_t n) { out.insert(out.end(), n, 0xAA); }
};

class ContextImageTest : public ContextTest {};

// One root rule of one word. The fixture lexicon gives the boundary the
// kind-2 pronunciation "boundary" (8 bytes, 4 units) and the rule text
// gives the word "stop" the kind-2 pronunciation "stop" (4 bytes, 2 units).
TEST_F(ContextImageTest, OneWordContextImageByteForByte) {
  GrmCtxHandle* c = context({grammar(u"1 <top> = stop")});
  ImageBuilder b;
  b.u32(6);
  b.u32(276);
  b.out.insert(b.out.end(), language, language + 128);
  for (uint32_t w : {200u, 300u, 50u, 50u, 10u /*U*/, 3u /*S*/, 3u /*P*/, 2u /*T*/, 0u, 1u, 0xFFFFFFFFu, 2u}) b.u32(w);
  // Pool: start, end, word; 13 units padded to 28 bytes.
  for (const char* s : {"boundary", "boundary", "stop"}) {
    b.u16(1);
    b.text(s);
  }
  b.filler(2);
  for (uint32_t w : {4u, 5u, 6u, 7u}) b.u32(w);    // state strings
  for (uint32_t w : {0u, 5u, 10u, 13u}) b.u32(w);  // string index
  for (uint16_t t : {1, 2, 128}) b.u16(t);         // state types
  b.filler(2);
  for (uint32_t w : {4u, 5u, 5u, 6u}) b.u32(w);  // transition starts
  for (uint32_t w : {2u, 1u}) b.u32(w);          // start -> stop -> end
  EXPECT_EQ(bytes(c), b.out);
  EXPECT_EQ(text(c, 2), u"stop");
  EXPECT_EQ(text(c, 0), u"");
  EXPECT_EQ(text(c, 3), u"");

  CtxContextHandle* installed = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap, c->image, c->imageSize, nullptr, &installed), 0u);
  ContextImageAccessor accessor;
  ctxdata_InitImageAccessor(&accessor);
  accessor.image = c->image;
  EXPECT_EQ(ctxdata_ImageGetEntryCount(&accessor), 3u);
  EXPECT_EQ(ctxdata_ImageTestFlags(&accessor, 0xFFFFFFFF), 2u);
  EXPECT_EQ(ctxdata_ContextDestroy(installed), 0u);
}

// Gives the grammar's only word these records in place of its own.
void giveRecords(GrmHandle* g, const std::vector<std::pair<uint32_t, std::string>>& records) {
  ASSERT_EQ(g->wordCount, 1u);
  GrmWord* w = g->words[0];
  for (uint32_t i = 0; i < w->recordCount; ++i) heap_Free(grm::heapOf(g), w->records[i].data);
  heap_Free(grm::heapOf(g), w->records);
  w->records = static_cast<GrmPronRecord*>(heap_Calloc(grm::heapOf(g), records.size(), sizeof(GrmPronRecord)));
  w->recordCount = uint32_t(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    void* data = heap_Alloc(grm::heapOf(g), records[i].second.size());
    std::memcpy(data, records[i].second.data(), records[i].second.size());
    w->records[i] = {records[i].first, 0, uint32_t(records[i].second.size()), data};
  }
}

// Kinds 2 and 4 become strings with type units 1 and 2; other kinds are
// skipped. An odd byte length is overwritten by the next type unit, and the
// last string's odd byte stays inside the pool.
TEST_F(ContextImageTest, PronunciationKindsAndOddLengths) {
  GrmHandle* g = grammar(u"1 <top> = multi");
  giveRecords(g, {{2, "abc"}, {4, "wxyz"}, {1, "no"}});
  GrmCtxHandle* c = context({g});
  ASSERT_EQ(c->stateCount, 3u);
  EXPECT_EQ(c->stringCount, 4u);
  EXPECT_EQ(c->unitCount, 4u + 4u + 1u + 2u);
  const uint8_t* pool = c->image + grm::kCtxImageHeaderBytes;
  const uint8_t* index = c->image + c->tableOffsets[kGrmCtxStringIndex];
  EXPECT_EQ(grm::ctxImageWord(index, 8), 10u);
  EXPECT_EQ(grm::ctxImageWord(index, 12), 12u);
  EXPECT_EQ(Bytes(pool + 20, pool + 30), (Bytes{1, 0, 'a', 'b', 2, 0, 'w', 'x', 'y', 'z'}));
  // (P + U) = 15 units: 30 bytes, then two bytes of filler.
  EXPECT_EQ(Bytes(pool + 30, pool + 32), (Bytes{0xAA, 0xAA}));

  GrmHandle* odd = grammar(u"1 <top> = odd");
  giveRecords(odd, {{2, "abc"}});
  GrmCtxHandle* oddContext = context({odd});
  // 4 + 4 + 1 units of data and 3 type units: 24 bytes, no filler; the odd
  // byte does not reach the state string table.
  const uint8_t* oddPool = oddContext->image + grm::kCtxImageHeaderBytes;
  EXPECT_EQ(oddContext->tableOffsets[kGrmCtxStateStrings], grm::kCtxImageHeaderBytes + 24);
  EXPECT_EQ(Bytes(oddPool + 20, oddPool + 24), (Bytes{1, 0, 'a', 'b'}));
  EXPECT_EQ(grm::ctxImageWord(oddContext->image, oddContext->tableOffsets[kGrmCtxStateStrings]), 4u);
}

TEST_F(ContextImageTest, TheStartStateNeverLeadsStraightToTheEnd) {
  // <opt> can be empty: the start state leads to maybe, the end and go;
  // the end takes the first other successor's place.
  GrmCtxHandle* c = context({grammar(u"1 <top> = <opt> | go now; 8 <opt> = | maybe")});
  ASSERT_EQ(c->stateCount, 5u);
  EXPECT_EQ(text(c, 2) + text(c, 3) + text(c, 4), u"gonowmaybe");
  EXPECT_EQ(successors(c, 0), (std::vector<uint32_t>{4, 4, 2}));
  EXPECT_EQ(successors(c, 2), (std::vector<uint32_t>{3}));
  EXPECT_EQ(word(c, 180), 0u);  // a general network
  EXPECT_EQ(word(c, 136), 700u);

  GrmCtxHandle* none = nullptr;
  GrmHandle* silent = grammar(u"1 <top> = <opt>; 8 <opt> = ");
  const size_t withGrammar = liveBlocks();
  EXPECT_EQ(create({silent}, 0, &none), grm::kCtxOnlySilence);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(liveBlocks(), withGrammar);
  EXPECT_EQ(silent->contextUseCount, 0u);
}

TEST_F(ContextImageTest, LanguageBlocksMustAgree) {
  GrmHandle* a = grammar(u"1 <a> = a");
  GrmHandle* b = grammar(u"1 <b> = b");
  language[127] ^= 1;
  GrmHandle* other = grammar(u"1 <c> = c");
  const std::vector<std::vector<GrmHandle*>> cases = {{a, other}, {a, b, other}};
  for (const auto& over : cases) {
    GrmCtxHandle* c = nullptr;
    EXPECT_EQ(create(over, 0, &c), grm::kCtxLanguageMismatch);
    for (GrmHandle* g : over) EXPECT_EQ(g->contextUseCount, 0u);
  }
  GrmCtxHandle* both = context({a, b});
  EXPECT_EQ(both->stateCount, 4u);
  EXPECT_EQ(word(both, 180), 2u);
  EXPECT_EQ(0, std::memcmp(both->image + 8, a->languageBlock, 128));
}

TEST_F(ContextImageTest, WordListAndSpellingFlags) {
  struct Case {
    const char16_t* text;
    uint32_t spelling, flags, settingA;
  } cases[] = {
      {u"1 <top> = a | b | c", 0, 2, 200},
      {u"1 <top> = a | b c", 0, 0, 700},
      {u"1 <top> = a | b | c", 1, 1, 200},
      {u"1 <top> = a b", 1, 1, 700},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(narrow(k.text));
    GrmHandle* g = grammar(k.text);
    g->spelling = k.spelling;
    GrmCtxHandle* c = context({g});
    EXPECT_EQ(word(c, 180), k.flags);
    uint32_t a = 0;
    EXPECT_EQ(GrmCtxGetSearchSettingA(c, &a), 0u);
    EXPECT_EQ(a, k.settingA);
  }
}

TEST_F(ContextImageTest, ImageNamesAndValuesWithTheTwoCallProtocol) {
  GrmCtxHandle* c = context({grammar(u"1 <top> = go:7 | stop:9")});
  uint32_t size = 0, namesSize = 0, states = 0;
  ASSERT_EQ(GrmCtxGetImage(c, 1, nullptr, nullptr, &size, &namesSize, nullptr, &states), 0u);
  EXPECT_EQ(size, c->imageSize);
  EXPECT_EQ(states, 4u);
  const std::u16string all(u".START\0.STOP\0go\0stop\0", 21);
  EXPECT_EQ(namesSize, all.size() * 2);

  Bytes image(size);
  std::u16string names(all.size(), u'#');
  std::vector<uint32_t> values(states);
  ASSERT_EQ(GrmCtxGetImage(c, 1, image.data(), names.data(), &size, &namesSize, values.data(), &states), 0u);
  EXPECT_EQ(image, bytes(c));
  EXPECT_EQ(names, all);
  EXPECT_EQ(values, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 7, 9}));

  // One byte short: every name but the last, and the full total.
  names.assign(all.size(), u'#');
  uint32_t shortSize = namesSize - 1;
  ASSERT_EQ(GrmCtxGetImage(c, 1, nullptr, names.data(), &size, &shortSize, nullptr, nullptr), 0u);
  EXPECT_EQ(shortSize, all.size() * 2);
  EXPECT_EQ(names, std::u16string(u".START\0.STOP\0go\0#####", 21));

  // Any other copy mode gives the other byte order.
  ASSERT_EQ(GrmCtxGetImage(c, 0, image.data(), nullptr, &size, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(grm::ctxImageWord(image.data(), 0), 0x06000000u);
  ASSERT_EQ(ctxdata_ImageToHostOrder(image.data(), image.size()), 0u);
  EXPECT_EQ(image, bytes(c));

  const struct {
    bool names, namesSize, values, states;
  } missing[] = {{true, false, false, true}, {false, true, true, false}};
  for (const auto& m : missing) {
    uint32_t n = 100, s = 0;
    EXPECT_EQ(GrmCtxGetImage(c, 1, nullptr, m.names ? names.data() : nullptr, &size, m.namesSize ? &n : nullptr,
                             m.values ? values.data() : nullptr, m.states ? &s : nullptr),
              grm::kCtxNullPointer);
  }
  EXPECT_EQ(GrmCtxGetImage(c, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), grm::kCtxNullPointer);
}

TEST_F(ContextImageTest, InfoAnswersTheHeaderWords) {
  GrmHandle* g = grammar(u"1 <top> = a b");
  GrmCtxHandle* c = context({g});
  const std::pair<uint32_t, uint32_t> answers[] = {{0, 0}, {2, 4}, {3, 700}, {4, 300}, {5, 50}, {6, 50}};
  for (const auto& [id, expected] : answers) {
    uint32_t v = 12345;
    EXPECT_EQ(GrmCtxGetInfo(c, id, &v), 0u);
    EXPECT_EQ(v, expected) << id;
  }
  uint32_t v = 0;
  // The CE 5 edition's generic numbers are one higher; 0x100 is no longer generic.
  const uint32_t unknownId = qx::kCe5 ? 0x82106008u : 0x82106007u;
  EXPECT_EQ(GrmCtxGetInfo(c, 1, &v), unknownId);
  EXPECT_EQ(GrmCtxGetInfo(c, 7, &v), unknownId);
  void* image = nullptr;
  EXPECT_EQ(GrmCtxGetImagePtr(c, &image), 0u);
  EXPECT_EQ(image, c->image);

  GrmCtxHandle* resolved = context({g}, kGrmCtxResolveOnly);
  EXPECT_EQ(GrmCtxGetInfo(resolved, 2, &v), 0x82106100u);
  EXPECT_EQ(GrmCtxGetSearchSettingA(resolved, &v), grm::kCtxNoImage);
  uint32_t size = 0;
  EXPECT_EQ(GrmCtxGetImage(resolved, 1, nullptr, nullptr, &size, nullptr, nullptr, nullptr), grm::kCtxNoImage);
}

// Same grammars, same bytes; minimisation shares what paths have in common.
TEST_F(ContextImageTest, ImagesAreRepeatableAndMinimisationSharesNodes) {
  const std::u16string rules = u"1 <a> = x one | y one; 9 <b> = z {t} one | <a>; 9 <c> = w";
  GrmHandle* g = grammar(rules);
  GrmCtxHandle* first = context({g});
  GrmCtxHandle* second = context({g});
  EXPECT_EQ(bytes(first), bytes(second));
  EXPECT_NE(first->nodes, second->nodes);
  CtxContextHandle* installed = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap, first->image, first->imageSize, nullptr, &installed), 0u);
  EXPECT_EQ(ctxdata_ContextDestroy(installed), 0u);

  GrmCtxHandle* plain = context({grammar(u"1 <a> = x one | y one")});
  GrmCtxHandle* minimised = context({grammar(u"1 <a> = x one | y one")}, kGrmCtxMinimize);
  EXPECT_EQ(plain->stateCount, 6u);
  EXPECT_EQ(minimised->stateCount, 5u);
  EXPECT_EQ(text(minimised, 4), u"one");
  EXPECT_EQ(successors(minimised, 0), (std::vector<uint32_t>{2, 3}));
}

TEST_F(ContextImageTest, LongSuccessorListsAreSortedByPosition) {
  std::u16string body;
  for (int i = 0; i < 1200; ++i) {
    const std::string w = (i ? " | w" : "w") + std::to_string(i);
    body += std::u16string(w.begin(), w.end());
  }
  GrmCtxHandle* c = context({grammar(u"1 <top> = " + body)});
  ASSERT_EQ(c->stateCount, 1202u);
  EXPECT_EQ(word(c, 180), 2u);
  // The entry node leads to every word; built again from a reversed list,
  // the image follows the list and the list is sorted afterwards.
  GrmNode* entry = c->nodes[c->nodeCount - 1];
  const uint32_t count = grm::successorCount(entry);
  ASSERT_EQ(count, 1200u);
  std::reverse(entry->successors, entry->successors + count);
  heap_Free(heap, c->image);
  c->image = nullptr;
  ASSERT_EQ(GrmCtxBuildImage(c->grammars, 1, c), 0u);
  EXPECT_EQ(successors(c, 0).front(), 1201u);
  EXPECT_TRUE(std::is_sorted(entry->successors, entry->successors + count,
                             [](const GrmNode* a, const GrmNode* b) { return a->scratch < b->scratch; }));
}

// Tags are passed through to the next word however long their chain:
// the successor walk keeps its own stack.
TEST_F(ContextImageTest, LongTagChainsArePassedThrough) {
  std::u16string body = u"1 <top> = a";
  for (int i = 0; i < 20000; ++i) body += u" {t}";
  GrmCtxHandle* c = context({grammar(body + u" b")});
  ASSERT_EQ(c->stateCount, 4u);
  EXPECT_EQ(successors(c, 2), (std::vector<uint32_t>{3}));
}

}  // namespace
}  // namespace qtest
