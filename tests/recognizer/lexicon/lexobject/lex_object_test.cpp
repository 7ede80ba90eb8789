#include "recognizer/lexicon/lexobject/lex_object.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/lexicon/b2n/lex_b2n.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "tests/recognizer/lexicon/g2p/plugin/spelling_inventory.h"
#include "tests/recognizer/lexicon/g2p/plugin/standin_environment.h"
#include "tests/recognizer/lexicon/p2su/language_fixture.h"
#include "tools/fixtures/dictionary_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::phonemeEntry;
using Symbols = std::vector<std::string>;
using Texts = std::vector<std::string>;

constexpr char kDataVersion[] = "test data 1";
constexpr uint32_t kPhonemes = 1, kSpeechUnits = 8;  // public types

// The order matters: a symbol's index is its unit number, so additions go at the end.
Symbols broadInventory() {
  Symbols s(std::begin(g2pstandin::kInventory), std::end(g2pstandin::kInventory));
  s.insert(s.end(), {",", "'", "o", "e", "@"});
  return s;
}

// The factory's broad-to-narrow creation interface, as the test's own.
struct B2NCreator {
  // The lexicon is given the address of this member, and createB2N needs the start of the struct;
  // the table's offset links the two.
  const LexB2NCreateIface* iface;
  int calls = 0;
};
// Sets *link only on success. The call is counted before anything can fail, so failed attempts
// count too.
QxResult createB2N(void* object, void** link, HeapHandle heap, void* next) {
  ++static_cast<B2NCreator*>(object)->calls;
  auto* b2n = static_cast<LexB2N*>(HeapObject__Alloc(heap, sizeof(LexB2N)));
  if (!b2n) return qx::result(0x8760200A);
  const QxResult r = LexB2N_Con(b2n, heap, next);
  if (r != 0) {
    // A link whose constructor failed is still a heap block. Without this the allocation failure
    // test would find more live blocks than before.
    HeapObject__Delete(b2n);
    return r;
  }
  *link = b2n;
  return 0;
}
LexB2NCreateIface creatorTable() {
  LexB2NCreateIface t{};
  t.Create = createB2N;
  t.offset = offsetof(B2NCreator, iface);
  return t;
}
const LexB2NCreateIface kCreatorTable = creatorTable();

class LexObjectTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    env_.open(QOLM_G2P_PLUGIN_DIR, qtest::objectHeap());
  }
  void TearDown() override {
    // The lexicon is linked to the dictionaries, the plug-in object and the cache, so it goes
    // before them. All of them go before env_.close(), which closes the resource record they were
    // constructed with.
    if (lexicon_) { EXPECT_EQ(HeapObject__Delete(lexicon_), 0u); }
    for (void* d : dictionaries_) { EXPECT_EQ(HeapObject__Delete(d), 0u); }
    if (g2p_) { EXPECT_EQ(HeapObject__Delete(g2p_), 0u); }
    if (cache_) { EXPECT_EQ(HeapObject__Delete(cache_), 0u); }
    language_.reset();
    env_.close();
    FrameworkTest::TearDown();
  }

  // A Broad language whose built-in dictionary holds "hello" and "cat".
  LexObject* makeBroad() {
    symbols_ = broadInventory();
    fixtures::LangDataDesc d = qtest::LanguageFixture::describe(symbols_, {}, "Broad");
    d.dictionary = {phonemeEntry(u"hello", {"h E l O"}, "ENU"), phonemeEntry(u"cat", {"k a t"}, "ENU")};
    return make(d);
  }
  // Call it once per test: a second call would destroy the language under the first lexicon and
  // lose the pointer TearDown deletes. The creator is the address of a B2NCreator's iface member,
  // or null for no narrowing link.
  LexObject* make(const fixtures::LangDataDesc& d, const void* creator = nullptr) {
    language_ = std::make_unique<qtest::LanguageFixture>(d);
    EXPECT_EQ(language_->status, 0u);
    lexicon_ = static_cast<LexObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexObject)));
    EXPECT_EQ(LexObject_Con(lexicon_, &owner_, resource_, language_->object(), kDataVersion, creator), 0u);
    return lexicon_;
  }
  // A user dictionary of the entries, in the language ENU unless told.
  DctObject* dictionary(const std::vector<fixtures::DictionaryEntry>& entries) {
    auto* o = static_cast<DctObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(DctObject)));
    // The dictionary is opened in view mode over these bytes, so blocks_ holds them until after
    // TearDown has deleted it.
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(fixtures::writeDictionary(entries)));
    const uint32_t size = uint32_t(blocks_.back()->size());
    EXPECT_EQ(DctObject_Con(o, &owner_, resource_, nullptr, kDctFormatBinary, blocks_.back()->data(), &size,
                            kDctModeView),
              0u);
    dictionaries_.push_back(o);
    return o;
  }
  const LexIface& lex() const { return *lexicon_->lexIface; }

  // The word's pronunciations of the public type: symbols joined by spaces
  // for speech units, the strings for phonemes.
  Texts pronounce(const char16_t* word, uint32_t type = kSpeechUnits, QxResult expected = 0) {
    PublicTranscription* array = nullptr;
    // Starts above zero so that a lookup which never writes the count cannot pass for an empty
    // answer.
    uint32_t count = 7;
    EXPECT_EQ(lex().GetPronunciations(lexicon_, word, type, &array, &count), expected);
    Texts out;
    for (uint32_t i = 0; i < count; ++i) {
      const PublicTranscription& t = array[i];
      EXPECT_EQ(t.type, type);
      EXPECT_EQ(std::u16string(t.language), u"ENU");
      if (type == kPhonemes) {
        // Takes the text up to the first terminator, so just the first string of the data is
        // compared.
        out.emplace_back(static_cast<const char*>(t.data));
        continue;
      }
      EXPECT_STREQ(t.modelName, language_->object()->languageName);
      std::string text;
      // The size is in bytes and a unit takes two: "h E l O" is 4 units in 8 bytes. A unit outside
      // symbols_ makes at() throw, which fails the test.
      for (uint32_t u = 0; u < t.size / 2; ++u) {
        if (!text.empty()) text += ' ';
        text += symbols_.at(static_cast<const uint16_t*>(t.data)[u]);
      }
      out.push_back(text);
    }
    if (count == 0) { EXPECT_EQ(array, nullptr); }
    // Also runs after a failed or empty lookup, so the call has to accept a null array.
    EXPECT_EQ(lex().FreePronunciations(lexicon_, array), 0u);
    return out;
  }
#if !QX_EDITION_CE5
  // CheckWord's status for a phoneme string (the CE 5 lexicon has no CheckWord).
  uint32_t check(const std::string& phonemes) {
    std::string bytes = phonemes;
    // One zero ends the string and the other ends the list of strings, so "k a t" is passed as 7
    // bytes.
    bytes.append(2, '\0');
    PublicTranscription t{kPhonemes, bytes.data(), uint32_t(bytes.size()), u"ENU", nullptr, nullptr, -1};
    // 9 is none of the statuses the tests expect, so an unwritten status shows. A bad word is
    // reported here while the call itself still returns 0.
    uint32_t status = 9;
    EXPECT_EQ(lex().CheckWord(lexicon_, &t, &status), 0u) << phonemes;
    return status;
  }
#endif
  // The path starts with a backslash, so it is resolved below the plug-in directory that
  // env_.open() set in SetUp.
  FacBigG2P* openG2P() {
    g2p_ = static_cast<FacBigG2P*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P)));
    EXPECT_EQ(FacBigG2P_Con(g2p_, &owner_, resource_, u"ENU", u"\\ok\\"), 0u);
    return g2p_;
  }
  const void* g2pInterface() { return ooc::interfaceOf(g2p_, kG2pInterfaceId); }
  // The cache as the lexicon takes it: its LexCache interface in CE 6, the
  // cache object itself in CE 5.
  const void* cacheArgument() {
#if QX_EDITION_CE5
    return cache_;
#else
    return &cache_->cacheIface;
#endif
  }

  // Only its address is used, as the owner passed to the constructors.
  int owner_ = 0;
  g2pstandin::Environment env_;
  // A reference, because env_.open() fills in the handle only during SetUp.
  ResourceHandle& resource_ = env_.resource;
  // Must be the same list, in the same order, as the language was built from, since pronounce()
  // indexes it by unit number.
  Symbols symbols_;
  std::unique_ptr<qtest::LanguageFixture> language_;
  LexObject* lexicon_ = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks_;
  std::vector<void*> dictionaries_;
  FacBigG2P* g2p_ = nullptr;
  LexCache* cache_ = nullptr;
};

TEST_F(LexObjectTest, TheBuiltInDictionaryAnswersThroughTheSpeechUnitLink) {
  makeBroad();
  EXPECT_EQ(pronounce(u"hello"), Texts{"h E l O"});
  EXPECT_EQ(pronounce(u"hello", kPhonemes), Texts{"h E l O"});
  // A word no dictionary holds, with no grapheme-to-phoneme object.
  EXPECT_EQ(pronounce(u"dog"), Texts{});
  EXPECT_EQ(lex().FreePronunciations(lexicon_, nullptr), 0u);

  // The object's place in the framework.
  EXPECT_EQ(ooc::interfaceOf(lexicon_, kLexInterfaceId), &lexicon_->lexIface);
  EXPECT_EQ(lexicon_->asr.baseIface->IsKindOf(lexicon_, kTypeLexicon), 1);
  uint32_t status = 7;
  EXPECT_EQ(lexicon_->asr.baseIface->GetStatus(lexicon_, &status), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(lexicon_->head, lexicon_->builtIn);
  EXPECT_EQ(lexicon_->broadToNarrow, nullptr);
}

TEST_F(LexObjectTest, UserDictionariesAreSearchedFirstAddedFirstThenInAddingOrder) {
  makeBroad();
  DctObject* a = dictionary({phonemeEntry(u"word", {"b a"}, "ENU"), phonemeEntry(u"ab", {"a b"}, "ENU")});
  DctObject* b = dictionary({phonemeEntry(u"word", {"d a"}, "ENU"), phonemeEntry(u"ab", {"a d"}, "ENU"),
                             phonemeEntry(u"bonly", {"b O"}, "ENU")});
  DctObject* c = dictionary({phonemeEntry(u"word", {"k a"}, "ENU"), phonemeEntry(u"hello", {"h a l O"}, "ENU")});
  // The search order becomes c, a, b, built-in. "word" is in all three user dictionaries and c
  // answers; "ab" is in a and b, and a answers.
  ASSERT_EQ(lex().AddDictionaryLast(lexicon_, a), 0u);
  ASSERT_EQ(lex().AddDictionaryLast(lexicon_, b), 0u);
  ASSERT_EQ(lex().AddDictionaryFirst(lexicon_, c), 0u);
  EXPECT_EQ(pronounce(u"word"), Texts{"k a"});
  EXPECT_EQ(pronounce(u"ab"), Texts{"a b"});
  EXPECT_EQ(pronounce(u"bonly"), Texts{"b O"});
  EXPECT_EQ(pronounce(u"hello"), Texts{"h a l O"});  // before the built-in dictionary
  EXPECT_EQ(pronounce(u"cat"), Texts{"k a t"});

  // A dictionary of another language is refused and changes nothing.
  DctObject* other = dictionary({phonemeEntry(u"word", {"z a"}, "DEU")});
  EXPECT_EQ(lex().AddDictionaryFirst(lexicon_, other), qx::result(0x8020345B));
  EXPECT_EQ(pronounce(u"word"), Texts{"k a"});

  // Without user dictionaries the built-in one answers again.
  EXPECT_EQ(lex().RemoveDictionaries(lexicon_), 0u);
  EXPECT_EQ(lexicon_->firstUser, nullptr);
  EXPECT_EQ(lexicon_->lastUser, nullptr);
  EXPECT_EQ(pronounce(u"word"), Texts{});
  EXPECT_EQ(pronounce(u"hello"), Texts{"h E l O"});
  // Removal only unlinked b, so the same object can be added again.
  ASSERT_EQ(lex().AddDictionaryLast(lexicon_, b), 0u);
  EXPECT_EQ(pronounce(u"word"), Texts{"d a"});
}

TEST_F(LexObjectTest, ThePlugInAnswersOtherWordsThroughTheCache) {
  makeBroad();
  openG2P();
  cache_ = static_cast<LexCache*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexCache)));
  ASSERT_EQ(LexCache_Con(cache_, qtest::objectHeap(), 4), 0u);
  ASSERT_EQ(lex().SetG2PWithCache(lexicon_, g2pInterface(), cacheArgument()), 0u);
  // The first lookup of "dog" stores one item and the second adds none. "hello" is found in the
  // dictionary, so it never adds to the count.
  EXPECT_EQ(pronounce(u"dog"), Texts{"d O g"});
  EXPECT_EQ(LexCache_GetNbrOfItems(cache_), 1u);
  EXPECT_EQ(pronounce(u"dog"), Texts{"d O g"});
  EXPECT_EQ(LexCache_GetNbrOfItems(cache_), 1u);
  EXPECT_EQ(pronounce(u"hello"), Texts{"h E l O"});  // the dictionary comes first
  EXPECT_EQ(LexCache_GetNbrOfItems(cache_), 1u);

  // Removed: the chain is dictionary -> speech units again; the cache stays
  // the caller's, unhooked from the lexicon's links.
  EXPECT_EQ(lex().RemoveG2P(lexicon_), 0u);
  EXPECT_EQ(lexicon_->builtIn->chain.next, lexicon_->speechUnits);
  EXPECT_EQ(lexicon_->cache, nullptr);
  EXPECT_EQ(cache_->source, nullptr);
  EXPECT_EQ(cache_->chain.next, nullptr);
  EXPECT_EQ(LexCache_GetNbrOfItems(cache_), 1u);
  // The cache still holds its item, but it is out of the chain, so the word is not found.
  EXPECT_EQ(pronounce(u"dog"), Texts{});

  // Without a cache the plug-in is asked directly.
  ASSERT_EQ(lex().SetG2P(lexicon_, g2pInterface()), 0u);
  // The plug-in tries digraphs first, so "sh" becomes the single symbol S.
  EXPECT_EQ(pronounce(u"fish"), Texts{"f I S"});
  EXPECT_EQ(pronounce(u"fish", kPhonemes), Texts{"f I S"});
}

#if !QX_EDITION_CE5
TEST_F(LexObjectTest, CheckWordStatuses) {
  makeBroad();
  EXPECT_EQ(check("k a t"), 0u);
  EXPECT_EQ(check("k (a|o) t"), 0u);
  EXPECT_EQ(check("k (a t"), 2u);  // malformed notation
  EXPECT_EQ(check("k q t"), 3u);   // a symbol the inventory does not hold
}
#endif

TEST_F(LexObjectTest, NarrowLanguagesNarrowBroadPronunciations) {
  symbols_ = qtest::narrowInventory();
  fixtures::LangDataDesc d = qtest::LanguageFixture::describe(symbols_, {}, "Narrow");
  // "cat" has a broad string and a narrow one, where k{ is a single narrow symbol. Only the narrow
  // string is expected back.
  d.dictionary = {phonemeEntry(u"otten", {"'A.t@n"}, "ENU"), phonemeEntry(u"cat", {"kat", "k{at"}, "ENU"),
                  phonemeEntry(u"bang", {"!"}, "ENU")};
  B2NCreator creator{&kCreatorTable};
  make(d, &creator.iface);
  EXPECT_EQ(creator.calls, 1);
  ASSERT_NE(lexicon_->broadToNarrow, nullptr);
  EXPECT_EQ(lexicon_->speechUnits->broadToNarrow, lexicon_->broadToNarrow);
  // One broad string gives two answers, as the t is narrowed once to t{ and once to r6.
  EXPECT_EQ(pronounce(u"otten"), (Texts{"' A . t{ @ n", "' A . r6 @ n"}));
  // A narrow string given with the broad one is taken as it is.
  EXPECT_EQ(pronounce(u"cat"), Texts{"k{ a t"});
  // What the rules cannot narrow fails the lookup, and is refused by CheckWord.
  EXPECT_EQ(pronounce(u"bang", kSpeechUnits, 0x86703457), Texts{});
#if !QX_EDITION_CE5
  EXPECT_EQ(check("!"), 1u);
  EXPECT_EQ(check("'A.t@n"), 0u);
#endif
}

TEST_F(LexObjectTest, ConstructionUnderAllocationFailureInTurnLeavesNothing) {
  symbols_ = broadInventory();
  // The kind is Narrow despite the broad symbols, so that construction also runs the creator and
  // its allocations are made to fail in turn.
  fixtures::LangDataDesc d = qtest::LanguageFixture::describe(symbols_, {}, "Narrow");
  d.dictionary = {phonemeEntry(u"cat", {"k a t"}, "ENU")};
  // A local language rather than make(), so its blocks already exist when the count is taken.
  qtest::LanguageFixture language(d);
  ASSERT_EQ(language.status, 0u);
  B2NCreator creator{&kCreatorTable};
  const size_t before = liveBlocks();
  QxResult r = 1;
  // Fails the nth allocation of each construction until one succeeds. If construction made 10
  // allocations, n = 1 to 10 would fail and n = 11 would end the loop. Should 200 be reached
  // first, r stays nonzero and the last check fails.
  for (int n = 1; r != 0 && n < 200; ++n) {
    void* o = HeapObject__Alloc(qtest::objectHeap(), sizeof(LexObject));
    ASSERT_NE(o, nullptr);
    // Armed after the object's own block is allocated, so n counts from the constructor's first
    // allocation.
    plat::faults::failAllocation(n);
    r = LexObject_Con(o, &owner_, resource_, language.object(), kDataVersion, &creator.iface);
    plat::faults::reset();
    // Deleting has to work on an object whose constructor stopped at any point, and must release
    // whatever it had made by then.
    EXPECT_EQ(HeapObject__Delete(o), 0u) << n;
    EXPECT_EQ(liveBlocks(), before) << n;
  }
  EXPECT_EQ(r, 0u);
}

}  // namespace
