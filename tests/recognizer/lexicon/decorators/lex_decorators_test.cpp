// The lexicon decorators around a lexicon object over fixture language data,
// and the grapheme-to-phoneme decorators around an object of the test's own
// (no class of the library answers G2PTrans): attachments that keep a
// lexicon from being deleted, the begin and end bracket, pointer checks and
// forwarding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/lexicon/decorators/lex_decorators.h"
#include "tests/recognizer/lexicon/lexicon_fixture.h"
#include "tests/recognizer/lexicon/p2su/language_fixture.h"
#include "tools/fixtures/dictionary_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::phonemeEntry;

const QxResult kWrongState = qx::result(0x80002011);
// The error decorators' answer to a null pointer. It differs from 0x80002007, which they give for
// an object that is there but lacks the interface needed.
const QxResult kNull = qx::result(0x80604006);
constexpr uint32_t kSpeechUnits = 8;

class LexDecoratorTest : public qtest::LexiconTest {
 protected:
  // The block count is taken before the language data and the lexicon exist, so TearDown can
  // demand that both are gone. The lexicon has no owner until wrap hands it to a decorator, so
  // each test must call wrap.
  void SetUp() override {
    LexiconTest::SetUp();
    blocksBefore_ = liveBlocks();
    fixtures::LangDataDesc d = qtest::LanguageFixture::describe({"h", "E", "l", "O"}, {}, "Broad");
    d.dictionary = {phonemeEntry(u"hello", {"h E l O"}, "ENU")};
    language_ = std::make_unique<qtest::LanguageFixture>(d);
    ASSERT_EQ(language_->status, 0u);
    lexicon_ = static_cast<LexObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexObject)));
    ASSERT_EQ(LexObject_Con(lexicon_, nullptr, rsrc, language_->object(), "v1", nullptr), 0u);
  }
  // The order matters: the decorator goes first and takes the lexicon with it, then the dictionary
  // that may have been attached, then the language data the lexicon was built on. A dictionary or
  // G2P still attached to an error decorator makes its deletion fail here, so tests must detach
  // first.
  void TearDown() override {
    if (decorator_) {
      EXPECT_EQ(HeapObject__Delete(decorator_), 0u);
    }
    if (dictionary_) deleteObject(dictionary_);
    language_.reset();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
    LexiconTest::TearDown();
  }
  // Puts a decorator of type D around the lexicon and records it for lex() and TearDown. From then
  // on the decorator owns the lexicon, which must not be deleted separately.
  template <class D>
  D* wrap(QxResult (*con)(void*, void*)) {
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, lexicon_), 0u);
    decorator_ = d;
    return d;
  }
  // The pointer is stored as void* and read back as LexDecorator, which holds only while each
  // decorator type starts with that layout.
  const LexIface& lex() const { return *static_cast<LexDecorator*>(decorator_)->lexIface; }
  // To be called at most once in a test: a second call would overwrite dictionary_ and lose the
  // first object. The view reads block_ in place, which is why the bytes are a member and not a
  // local.
  DctObject* dictionary() {
    block_ = fixtures::writeDictionary({phonemeEntry(u"word", {"h E"}, "ENU")});
    dictionary_ = makeDct(nullptr, kDctFormatBinary, block_, kDctModeView);
    return dictionary_;
  }

  size_t blocksBefore_ = 0;
  std::unique_ptr<qtest::LanguageFixture> language_;
  LexObject* lexicon_ = nullptr;
  void* decorator_ = nullptr;
  std::vector<uint8_t> block_;
  DctObject* dictionary_ = nullptr;
  int g2p_ = 0;  // stands for a grapheme-to-phoneme interface: only kept by the lexicon
  const void* g2pInterface_ = &g2p_;
};

TEST_F(LexDecoratorTest, AttachedDictionariesKeepTheLexiconFromBeingDeleted) {
  auto* d = wrap<LexErrorDecorator>(LexErrorDecorator_Con);
  ASSERT_EQ(lex().AddDictionaryLast(d, dictionary()), 0u);
  EXPECT_EQ(d->dictionariesAttached, 1u);
  // A refused deletion leaves the decorator whole; the calls after it still use it.
  EXPECT_EQ(HeapObject__Delete(d), kWrongState);
  ASSERT_EQ(lex().RemoveDictionaries(d), 0u);
  EXPECT_EQ(d->dictionariesAttached, 0u);
  ASSERT_EQ(lex().AddDictionaryFirst(d, dictionary_), 0u);
  ASSERT_EQ(lex().RemoveDictionaries(d), 0u);

  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);
  // The bare object is a valid API object without a dictionary interface, so it gets another
  // result than the null pointer below. Neither failure may raise the count, or the deletion at
  // the end would be refused.
  EXPECT_EQ(lex().AddDictionaryLast(d, &bare), qx::result(0x80002007));
  EXPECT_EQ(lex().AddDictionaryFirst(d, nullptr), kNull);
  EXPECT_EQ(d->dictionariesAttached, 0u);
  // The deletion succeeds now and takes the lexicon with it.
  EXPECT_EQ(HeapObject__Delete(d), 0u);
  // Cleared so that TearDown does not delete the same decorator again.
  decorator_ = nullptr;
}

TEST_F(LexDecoratorTest, OnlyASuccessfulSetG2PCountsAsAnAttachment) {
  auto* d = wrap<LexErrorDecorator>(LexErrorDecorator_Con);
  // Setting the G2P needs memory, so failing the first allocation makes the forwarded call itself
  // fail. The attachment may be counted only after the lexicon has answered with success.
  plat::faults::failAllocation(1);
  EXPECT_EQ(lex().SetG2P(d, g2pInterface_), qx::result(0x85F0200A));
  plat::faults::reset();
  EXPECT_EQ(d->g2pAttached, 0u);
  EXPECT_EQ(lex().SetG2P(d, nullptr), kNull);
  EXPECT_EQ(lex().SetG2PWithCache(d, g2pInterface_, nullptr), kNull);
  EXPECT_EQ(d->g2pAttached, 0u);
  ASSERT_EQ(lex().SetG2P(d, g2pInterface_), 0u);
  EXPECT_EQ(d->g2pAttached, 1u);
  EXPECT_EQ(HeapObject__Delete(d), kWrongState);
  // Needed for the clean-up as well: TearDown expects the deletion to succeed.
  ASSERT_EQ(lex().RemoveG2P(d), 0u);
  EXPECT_EQ(d->g2pAttached, 0u);
}

TEST_F(LexDecoratorTest, QueriesArePointerCheckedThenForwarded) {
  auto* d = wrap<LexErrorDecorator>(LexErrorDecorator_Con);
  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  struct Case {
    const char* what;
    const char16_t* word;
    PublicTranscription** array;
    uint32_t* count;
  };
  // Each case has exactly one null pointer, so a missing check cannot hide behind another one.
  for (const Case& c : {Case{"word", nullptr, &array, &count}, Case{"array", u"hello", nullptr, &count},
                        Case{"count", u"hello", &array, nullptr}}) {
    EXPECT_EQ(lex().GetPronunciations(d, c.word, kSpeechUnits, c.array, c.count), kNull) << c.what;
  }
  ASSERT_EQ(lex().GetPronunciations(d, u"hello", kSpeechUnits, &array, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(lex().FreePronunciations(d, array), 0u);
  // The lexicon takes a null array; the decorator does not let it through.
  EXPECT_EQ(lex().FreePronunciations(d, nullptr), kNull);
  uint32_t status = 9;
  EXPECT_EQ(lex().CheckWord(d, nullptr, &status), kNull);
  // The explicit length 5 keeps both NULs: three characters and two terminators, the form in which
  // phoneme strings are passed.
  std::string phonemes("h E\0\0", 5);
  const PublicTranscription t{1, phonemes.data(), uint32_t(phonemes.size()), u"ENU", nullptr, nullptr, -1};
  EXPECT_EQ(lex().CheckWord(d, &t, nullptr), kNull);
  EXPECT_EQ(lex().CheckWord(d, &t, &status), 0u);
  EXPECT_EQ(status, uint32_t(kLexWordOk));
}

TEST_F(LexDecoratorTest, ThePlainDecoratorAnswersItsOwnInterfaceAndForwards) {
  auto* d = wrap<LexDecorator>(LexDecorator_Con);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kLexInterfaceId), &d->lexIface);
  // The decorator answers for its own interface and leaves this other id to the lexicon, so the
  // address returned lies inside the wrapped object.
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), &lexicon_->asr.baseIface);
  // The lexicon now names the decorator as its outer object.
  EXPECT_EQ(ooc::apiSlots(lexicon_).GetOuter(lexicon_), d);
  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(lex().GetPronunciations(d, u"hello", kSpeechUnits, &array, &count), 0u);
  EXPECT_EQ(count, 1u);
  // Null goes straight through to the lexicon, which accepts it; the error decorator stops the
  // same call with kNull.
  EXPECT_EQ(lex().FreePronunciations(d, nullptr), 0u);  // nothing checked
  EXPECT_EQ(lex().FreePronunciations(d, array), 0u);
  ASSERT_EQ(lex().AddDictionaryLast(d, dictionary()), 0u);
  ASSERT_EQ(lex().RemoveDictionaries(d), 0u);

  // An object without the interface is refused and left as it was.
  auto* other = static_cast<LexDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexErrorDecorator)));
  // The dictionary has no lexicon interface, so construction fails and takes no ownership. The
  // dictionary is still its own outer object, and deleting the failed decorator leaves it for
  // TearDown to delete.
  EXPECT_EQ(LexErrorDecorator_Con(other, dictionary_), qx::result(0x80002007));
  EXPECT_EQ(ooc::apiSlots(dictionary_).GetOuter(dictionary_), dictionary_);
  EXPECT_EQ(HeapObject__Delete(other), 0u);
}

// A G2PTrans object of the test's own: it notes each call and answers with
// the result it is given.
struct FakeG2P {
  // Must stay the first member: the object is built by ApiObject_Con and handled through pointers
  // to its start.
  ApiObject api;
  const G2PTransIface* iface;
  // The log belongs to the test fixture, so it can be read independently of the fake.
  std::vector<std::string>* calls;
  QxResult answer;
  static FakeG2P* of(void* o) { return static_cast<FakeG2P*>(o); }
  static QxResult note(void* o, const std::string& call) {
    of(o)->calls->push_back(call);
    return of(o)->answer;
  }
  static QxResult m0(void* o, const G2PTransElement*, uint32_t n) { return note(o, "0 " + std::to_string(n)); }
  static QxResult m1(void* o, G2PTransElement* e, uint32_t n) {
    // A change in the caller's array proves that the decorator passes the array itself and not a
    // copy.
    if (n) e[0].second = 42;
    return note(o, "1 " + std::to_string(n));
  }
  static QxResult m2(void* o, uintptr_t v) { return note(o, "2 " + std::to_string(v)); }
  static QxResult m3(void* o) { return note(o, "3"); }
  static QxResult m4(void* o, uintptr_t* a, uintptr_t* b) {
    *a = 1;
    *b = 2;
    return note(o, "4");
  }
  static QxResult m5(void* o, const G2PTransElement*, uint32_t n) { return note(o, "5 " + std::to_string(n)); }
  static QxResult m6(void* o, uintptr_t v) { return note(o, "6 " + std::to_string(v)); }
  // Returns the address of the iface field for the one id it knows and null for all others.
  static void* GetInterface(void* o, uint32_t id) {
    return id == kG2PTransInterfaceId ? static_cast<void*>(&of(o)->iface) : nullptr;
  }
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
  };
  static const Class kClass;
  static const G2PTransIface kTable;
};
const FakeG2P::Class FakeG2P::kClass = {
    {sizeof(FakeG2P), &ApiObject_Class.desc, "FakeG2P"},
    ooc::kHeapObjectSlots,
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, FakeG2P::GetInterface}};
// The slots stand in the order m0 to m6, with Begin at slot 2 and End at slot 3, which is why the
// log shows those calls as "2" and "3". The last member is the offset of the iface field within
// the object.
const G2PTransIface FakeG2P::kTable = {m0, m1, m2, m3, m4, m5, m6, offsetof(FakeG2P, iface)};

class G2PDecoratorTest : public qtest::LexiconTest {
 protected:
  void SetUp() override {
    LexiconTest::SetUp();
    blocksBefore_ = liveBlocks();
  }
  // A fake on the heap (the decorator deletes it) wrapped by `con`.
  template <class D>
  D* wrap(QxResult (*con)(void*, void*)) {
    fake_ = static_cast<FakeG2P*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FakeG2P)));
    EXPECT_EQ(ApiObject_Con(fake_), 0u);
    // The fake's class is set after the base constructor and before con runs, so the decorator
    // meets an object that already answers for the G2PTrans interface.
    ooc::setClass(fake_, &FakeG2P::kClass);
    fake_->iface = &FakeG2P::kTable;
    fake_->calls = &calls_;
    fake_->answer = 0;
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, fake_), 0u);
    decorator_ = d;
    return d;
  }
  void TearDown() override {
    // Unconditional, so each test must wrap a fake. The deletion takes the fake along, and the
    // block count confirms it.
    EXPECT_EQ(HeapObject__Delete(decorator_), 0u);
    EXPECT_EQ(liveBlocks(), blocksBefore_);
    LexiconTest::TearDown();
  }
  const G2PTransIface& g2p() const { return *static_cast<G2PDecorator*>(decorator_)->g2pIface; }

  size_t blocksBefore_ = 0;
  FakeG2P* fake_ = nullptr;
  void* decorator_ = nullptr;
  std::vector<std::string> calls_;
};

// The error decorator keeps the bracket in active and changes it only after the wrapped object has
// answered with success.
TEST_F(G2PDecoratorTest, OneBeginAndEndBracketAtATime) {
  auto* d = wrap<G2PErrorDecorator>(G2PErrorDecorator_Con);
  EXPECT_EQ(g2p().End(d), kWrongState);
  ASSERT_EQ(g2p().Begin(d, 7), 0u);
  EXPECT_EQ(g2p().Begin(d, 7), kWrongState);
  ASSERT_EQ(g2p().End(d), 0u);
  ASSERT_EQ(g2p().Begin(d, 8), 0u);
  // A failing end leaves the bracket open; a failing begin does not open one.
  fake_->answer = 0x80002000;
  EXPECT_EQ(g2p().End(d), 0x80002000u);
  // Still open after the failed end, so the next End is forwarded again instead of being refused.
  EXPECT_EQ(d->active, 1u);
  fake_->answer = 0;
  ASSERT_EQ(g2p().End(d), 0u);
  fake_->answer = 0x80002000;
  EXPECT_EQ(g2p().Begin(d, 9), 0x80002000u);
  EXPECT_EQ(d->active, 0u);
  // Calls refused for their order are missing from the log: the first End and the second Begin.
  // The two "3" in a row are the failed End and its repeat.
  EXPECT_EQ(calls_, (std::vector<std::string>{"2 7", "3", "2 8", "3", "3", "2 9"}));
}

TEST_F(G2PDecoratorTest, ElementArraysAndOutWordsArePointerChecked) {
  auto* d = wrap<G2PErrorDecorator>(G2PErrorDecorator_Con);
  G2PTransElement elements[2] = {{1, 2}, {3, 4}};
  uintptr_t a = 0, b = 0;
  EXPECT_EQ(g2p().Method0(d, nullptr, 1), kNull);
  EXPECT_EQ(g2p().Method1(d, nullptr, 1), kNull);
  EXPECT_EQ(g2p().Method5(d, nullptr, 2), kNull);
  EXPECT_EQ(g2p().Method4(d, &a, nullptr), kNull);
  EXPECT_EQ(g2p().Method4(d, nullptr, &b), kNull);
  // None of the null pointers got as far as the fake.
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(g2p().Method0(d, elements, 2), 0u);
  EXPECT_EQ(g2p().Method1(d, elements, 2), 0u);
  EXPECT_EQ(elements[0].second, 42u);
  EXPECT_EQ(g2p().Method4(d, &a, &b), 0u);
  // The fake writes 1 and 2, so the sum 3 shows that both out words arrived.
  EXPECT_EQ(a + b, 3u);
  EXPECT_EQ(g2p().Method5(d, elements, 1), 0u);
  EXPECT_EQ(g2p().Method6(d, 5), 0u);  // not checked
  EXPECT_EQ(calls_, (std::vector<std::string>{"0 2", "1 2", "4", "5 1", "6 5"}));
}

TEST_F(G2PDecoratorTest, ThePlainDecoratorForwardsAllSevenMethods) {
  auto* d = wrap<G2PDecorator>(G2PDecorator_Con);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kG2PTransInterfaceId), &d->g2pIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), nullptr);  // the fake's answer
  G2PTransElement e{0, 0};
  uintptr_t a = 0, b = 0;
  g2p().Method0(d, &e, 1);
  g2p().Method1(d, &e, 1);
  // An End before any Begin reaches the fake, so "3" stands before "2 3" in the log; the error
  // decorator would refuse it.
  g2p().End(d);  // no bracket kept
  g2p().Begin(d, 3);
  g2p().Method4(d, &a, &b);
  g2p().Method5(d, &e, 0);
  g2p().Method6(d, 4);
  EXPECT_EQ(calls_, (std::vector<std::string>{"0 1", "1 1", "3", "2 3", "4", "5 0", "6 4"}));
}

}  // namespace
