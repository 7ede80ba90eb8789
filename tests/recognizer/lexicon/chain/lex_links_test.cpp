// The dictionary, recursive and grapheme-to-phoneme links in the lexicon's
// order: user dictionaries through the recursive link, the built-in
// dictionary of the language data, the stand-in plug-in, and a last link
// that stands for the speech-unit conversion.
#include "recognizer/lexicon/chain/lex_links.h"
#include "tests/recognizer/lexicon/test_link_class.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/plat_faults.h"
#include "platform/plat_path.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "tests/recognizer/lexicon/g2p/plugin/spelling_inventory.h"
#include "tests/recognizer/lexicon/lexicon_fixture.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::DictionaryEntry;
using fixtures::phonemeEntry;
using fixtures::textEntry;
using Bytes = std::vector<uint8_t>;
using Records = std::vector<std::string>;  // "kind/tag:bytes"

// Stands for the speech-unit conversion: a phoneme list becomes a kind 2
// record of its first string's bytes.
struct UnitsLink {
  LexChain chain;
};
QxResult UnitsLink_DoLookup(void*, TranscriptionRecord* request, void* queue) {
  const std::string first(static_cast<const char*>(request->data));
  return lex::queueCopy(queue, first.data(), uint32_t(first.size()), kTrecSpeechUnits, kTrecFromSpeechUnits);
}
int UnitsLink_Accepts(void*, uint32_t kind) { return kind == kTrecPhonemes; }
TEST_LINK_CLASS(UnitsLink, UnitsLink_DoLookup, UnitsLink_Accepts);

constexpr uint32_t kPhonemesOnly = kTrecPhonemes;
constexpr uint32_t kUnitsOnly = kTrecSpeechUnits;

class LexLinksTest : public qtest::LexiconTest {
 protected:
  void SetUp() override {
    LexiconTest::SetUp();
    plat::setRootDirectory(QOLM_G2P_PLUGIN_DIR);
    fixtures::LangDataDesc d = fixtures::sampleLangData();
    d.dictionary = {phonemeEntry(u"hello", {"h@lo"}, "ENU"), phonemeEntry(u"a", {"builtin-a"}, "ENU")};
    langData = fixtures::writeLangData(d);
    lng = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    ASSERT_EQ(LngObject_Con(lng, nullptr, rsrc, langData.data(), uint32_t(langData.size())), 0u);
    builtIn = makeDct(nullptr, kDctFormatBinary, const_cast<uint8_t*>(lng->dictionary), lng->dictionarySize,
                      kDctModeView);
    ASSERT_NE(builtIn, nullptr);
    g2p = static_cast<FacBigG2P*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FacBigG2P)));
    ASSERT_EQ(FacBigG2P_Con(g2p, nullptr, rsrc, lng->languageCode, u"\\"), 0u);
    ASSERT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
  }
  void TearDown() override {
    lex::freeRecords(&queue);
    PtrQueue_Term(&queue);
    for (auto it = links.rbegin(); it != links.rend(); ++it) deleteObject(*it);
    for (DctObject* o : dictionaries) deleteObject(o);
    if (g2p) deleteObject(g2p);
    if (builtIn) deleteObject(builtIn);
    if (lng) deleteObject(lng);
    plat::setRootDirectory("");
    LexiconTest::TearDown();
  }

  const void* languageIface() const { return &lng->lngIface; }

  DctObject* userDictionary(const std::vector<DictionaryEntry>& entries) {
    DctObject* o = makeDct(u"ENU", kDctFormatBinary, nullptr, 0, kDctModeEditable);
    for (const DictionaryEntry& e : entries) {
      const EdctEntry entry{e.content, e.representation, EDCT_INVALID_VALUE, e.language ? e.language->c_str() : nullptr,
                            nullptr,   nullptr,          e.value.data(),     uint32_t(e.value.size())};
      EXPECT_EQ(edct_DctAddEntries(o->dictionary, e.key.c_str(), &entry, 1), 0u);
    }
    dictionaries.push_back(o);
    return o;
  }
  LexDct* dctLink(DctObject* o, void* next = nullptr, QxResult expected = 0) {
    auto* l = static_cast<LexDct*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexDct)));
    EXPECT_EQ(LexDct_Con(l, qtest::objectHeap(), kDataVersion, languageIface(), next,
                         ooc::interfaceOf(o, kDctInterfaceId)),
              expected);
    links.push_back(l);
    return l;
  }
  // The whole chain: the recursive link over the user dictionaries (first
  // to last), the built-in dictionary, the plug-in, the units link.
  void* chain(const std::vector<DctObject*>& users) {
    auto* units = static_cast<UnitsLink*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(UnitsLink)));
    EXPECT_EQ(LexChain_Con(units, qtest::objectHeap(), nullptr), 0u);
    TEST_INSTALL_LINK(units, UnitsLink, UnitsLink_DoLookup, UnitsLink_Accepts);
    links.push_back(units);
    auto* g2pLink = static_cast<LexG2P*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexG2P)));
    EXPECT_EQ(LexG2P_Con(g2pLink, qtest::objectHeap(), units, ooc::interfaceOf(g2p, kG2pInterfaceId)), 0u);
    links.push_back(g2pLink);
    LexDct* builtInLink = dctLink(builtIn, g2pLink);
    void* source = nullptr;
    for (auto it = users.rbegin(); it != users.rend(); ++it) source = dctLink(*it, source);
    auto* rec = static_cast<LexRec*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexRec)));
    EXPECT_EQ(LexRec_Con(rec, qtest::objectHeap(), builtInLink, source), 0u);
    links.push_back(rec);
    return rec;
  }
  // The word's lookup; with failAt, that allocation of the lookup fails.
  QxResult lookup(void* head, const std::u16string& word, uint32_t mask, int failAt = 0) {
    TranscriptionRecord request;
    EXPECT_EQ(trec_Copy(&request, qtest::objectHeap(), word.c_str(), uint32_t(2 * (word.size() + 1)), kTrecText,
                        kTrecLexiconRequest),
              0u);
    if (failAt) plat::faults::failAllocation(failAt);
    const QxResult r = lex::lookup(head, &request, mask, &queue);
    plat::faults::reset();
    trec_Clear(&request, qtest::objectHeap());
    return r;
  }
  // The queue's records, taken out.
  Records take() {
    Records out;
    while (!PtrQueue_IsEmpty(&queue)) {
      auto* r = static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue));
      std::string bytes(static_cast<const char*>(r->data), trec::byteCount(r));
      if (r->kind == kTrecPhonemes) bytes = bytes.c_str();  // the first string
      if (r->kind == kTrecText) bytes = std::string(1, char(static_cast<const char16_t*>(r->data)[0])) + "...";
      out.push_back(std::to_string(r->kind) + "/" + std::to_string(r->tag) + ":" + bytes);
      PtrQueue_Pop(&queue);
      trec_Free(r, qtest::objectHeap());
    }
    return out;
  }

  static constexpr const char* kDataVersion = "838860801";
  Bytes langData;
  LngObject* lng = nullptr;
  DctObject* builtIn = nullptr;
  FacBigG2P* g2p = nullptr;
  std::vector<void*> links;
  std::vector<DctObject*> dictionaries;
  PtrQueue queue;
};

TEST_F(LexLinksTest, UserDictionariesThenTheBuiltInOneThenThePlugin) {
  DctObject* first = userDictionary({phonemeEntry(u"a", {"first-a"}, "ENU"), textEntry(u"hi", u"hello", "ENU"),
                                     textEntry(u"ab", u"a", "ENU"), textEntry(u"ab", u"b", "ENU")});
  DctObject* second = userDictionary({phonemeEntry(u"a", {"second-a"}, "ENU"), phonemeEntry(u"b", {"second-b"}, "ENU"),
                                      textEntry(u"ab", u"c", "ENU")});
  void* head = chain({first, second});
  const struct {
    const char16_t* word;
    uint32_t mask;
    Records expected;
  } cases[] = {
      // The first user dictionary that holds a word answers it.
      {u"a", kLexAnyKind, {"1/0:first-a"}},
      {u"b", kLexAnyKind, {"1/0:second-b"}},
      // Words only the built-in dictionary or only the plug-in know.
      {u"hello", kLexAnyKind, {"1/0:h@lo"}},
      {u"cat", kLexAnyKind, {"1/1:k a t"}},
      // A user entry that is a word is resolved through the user
      // dictionaries (the first that holds "ab" answers it, each of its
      // values in turn), or handed on to the built-in dictionary when the
      // caller wants phonemes only.
      {u"ab", kLexAnyKind, {"1/0:first-a", "1/0:second-b"}},
      {u"hi", kLexAnyKind, {"8/0:h..."}},
      {u"hi", kPhonemesOnly, {"1/0:h@lo"}},
      // Wanting speech units sends every phoneme answer on to the last link.
      {u"a", kUnitsOnly, {"2/3:first-a"}},
      {u"hello", kUnitsOnly, {"2/3:h@lo"}},
      {u"dog", kUnitsOnly, {"2/3:d O g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word)));
    ASSERT_EQ(lookup(head, c.word, c.mask), 0u);
    EXPECT_EQ(take(), c.expected);
  }
  // The plug-in's failures come back as they are.
  EXPECT_EQ(lookup(head, g2pstandin::kRefusedWord, kLexAnyKind), g2pstandin::kRefusal);
  EXPECT_EQ(take(), Records{});
}

TEST_F(LexLinksTest, CircularUserEntriesAreDetected) {
  const size_t before = liveBlocks();
  {
    DctObject* first = userDictionary({textEntry(u"x", u"y", "ENU"), textEntry(u"p", u"q", "ENU")});
    DctObject* second = userDictionary({textEntry(u"y", u"x", "ENU"), phonemeEntry(u"q", {"q-phones"}, "ENU")});
    void* head = chain({first, second});
    EXPECT_EQ(lookup(head, u"x", kLexAnyKind), qx::result(0x80203457));
    EXPECT_EQ(take(), Records{});
    ASSERT_EQ(lookup(head, u"p", kLexAnyKind), 0u);
    EXPECT_EQ(take(), Records{"1/0:q-phones"});
    // Without a source the recursive link accepts nothing.
    static_cast<LexRec*>(head)->source = nullptr;
    ASSERT_EQ(lookup(head, u"x", kLexAnyKind), 0u);
    EXPECT_EQ(take(), Records{"1/1:k s"});
  }
  for (auto it = links.rbegin(); it != links.rend(); ++it) deleteObject(*it);
  links.clear();
  for (DctObject* o : dictionaries) deleteObject(o);
  dictionaries.clear();
  EXPECT_EQ(liveBlocks(), before);
}

// Words that lead to words: a chain as long as a dictionary can hold, or
// words of two entries each that lead to the same next word (answers that
// double at every step), fail as a circular reference does once an answer
// lies more than 64 levels below the request or a request has more than
// 256 answers; up to there they resolve.
TEST_F(LexLinksTest, LongAndWideResolutionsAreBounded) {
  const auto word = [](const char16_t* stem, int i) {
    std::u16string w = stem;
    for (char c : std::to_string(i)) w += char16_t(c);
    return w;
  };
  // w0 -> w1 -> ... -> wN, wN spoken "end": the answer N + 1 levels down.
  const auto chained = [&](int n) {
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < n; ++i) entries.push_back(textEntry(word(u"w", i), word(u"w", i + 1), "ENU"));
    entries.push_back(phonemeEntry(word(u"w", n), {"end"}, "ENU"));
    return chain({userDictionary(entries)});
  };
  // d0 => d1 twice, ..., dK spoken "leaf": 2^K answers.
  const auto doubling = [&](int k) {
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < k; ++i)
      for (int twice = 0; twice < 2; ++twice) entries.push_back(textEntry(word(u"d", i), word(u"d", i + 1), "ENU"));
    entries.push_back(phonemeEntry(word(u"d", k), {"leaf"}, "ENU"));
    return chain({userDictionary(entries)});
  };
  const struct {
    const char* name;
    void* head;
    const char16_t* request;
    QxResult expected;
    size_t answers;
  } cases[] = {
      {"64 levels", chained(63), u"w0", 0, 1},
      {"65 levels", chained(64), u"w0", qx::result(0x80203457), 0},
      {"a chain of 60000 words", chained(60000), u"w0", qx::result(0x80203457), 0},
      {"256 answers", doubling(8), u"d0", 0, 256},
      {"512 answers", doubling(9), u"d0", qx::result(0x80203457), 0},
      {"2^20 answers", doubling(20), u"d0", qx::result(0x80203457), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup(c.head, c.request, kLexAnyKind), c.expected) << c.name;
    const Records got = take();
    EXPECT_EQ(got.size(), c.answers) << c.name;
    if (!got.empty()) {
      EXPECT_EQ(got.front(), got.back()) << c.name;
    }
  }
}

TEST_F(LexLinksTest, DictionariesOfAnotherLanguageModelOrEngineAreRefused) {
  const std::string model = lng::languageName(languageIface());
  auto withAttributes = [](DictionaryEntry e, const std::string& model, const char* engine) {
    e.model = model;
    if (engine) e.engine = engine;
    return e;
  };
  DictionaryEntry units{u"u", EDCT_CONTENT_SPEECHUNITS, EDCT_REPR_BINARY, "ENU", {}, {}, {1, 0}};
  DictionaryEntry words{u"w", EDCT_CONTENT_USERWORDS, EDCT_REPR_BINARY, "ENU", {}, {}, {7}};
  const struct {
    const char* name;
    DictionaryEntry entry;
    QxResult expected;
  } cases[] = {
      {"matching", phonemeEntry(u"a", {"a"}, "ENU"), 0},
      {"units of the model", withAttributes(units, model, nullptr), 0},
      {"words of the model and engine", withAttributes(words, model, kDataVersion), 0},
      {"another language", phonemeEntry(u"a", {"a"}, "DEU"), qx::result(0x8020345B)},
      {"units of another model", withAttributes(units, "other", nullptr), qx::result(0x80203481)},
      {"words of another model", withAttributes(words, "other", kDataVersion), qx::result(0x80203481)},
      {"words of another engine", withAttributes(words, model, "1"), qx::result(0x80203480)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = fixtures::writeDictionary({c.entry});
    // A dictionary object refuses a language other than its own first.
    DctObject* o = makeDct(nullptr, kDctFormatBinary, data, kDctModeEditable);
    ASSERT_NE(o, nullptr);
    dictionaries.push_back(o);
    LexDct* l = dctLink(o, nullptr, c.expected);
    EXPECT_EQ(l->dct, c.expected == 0 ? ooc::interfaceOf(o, kDctInterfaceId) : nullptr);
  }
}

TEST_F(LexLinksTest, EntriesWithoutDataAreSkipped) {
  DctObject* o = userDictionary({{u"e", EDCT_CONTENT_BROAD_NARROWS, EDCT_REPR_SZZ_STRING, "ENU", {}, {}, {0, 0}}});
  PublicTranscription empty{4, nullptr, 0, {u'E', u'N', u'U', 0}, nullptr, nullptr, -1};
  ASSERT_EQ(DctObject_AddEntry(o, u"e", &empty), 0u);
  LexDct* l = dctLink(o);
  ASSERT_EQ(lookup(l, u"e", kLexAnyKind), 0u);
  EXPECT_EQ(take(), Records{"1/0:"});
  ASSERT_EQ(lookup(l, u"absent", kLexAnyKind), 0u);
  EXPECT_EQ(take(), Records{});
  // Only words are looked up.
  TranscriptionRecord phonemes;
  ASSERT_EQ(trec_Init(&phonemes, const_cast<char*>("e\0"), 3, kTrecPhonemes, 0, 0), 0u);
  ASSERT_EQ(lex::lookup(l, &phonemes, kLexAnyKind, &queue), 0u);
  EXPECT_EQ(take(), Records{});
}

// Every allocation of a lookup through the whole chain (a user entry
// resolved twice and found in the built-in dictionary, a word only the
// plug-in knows) fails in turn: each failure is an out-of-memory word and
// leaves nothing behind.
TEST_F(LexLinksTest, AllocationFailuresInTurn) {
  DctObject* first = userDictionary({textEntry(u"hi", u"hello", "ENU"), textEntry(u"pair", u"hi", "ENU")});
  DctObject* second = userDictionary({textEntry(u"pair", u"cat", "ENU")});
  void* head = chain({first, second});
  for (const char16_t* word : {u"pair", u"cat"}) {
    const size_t before = liveBlocks();
    QxResult r = 1;
    int n = 1;
    for (; r != 0 && n < 500; ++n) {
      SCOPED_TRACE(n);
      r = lookup(head, word, kUnitsOnly, n);
      if (r != 0) {
        EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << std::hex << r;
        take();
        // A failed transcription's message stays with the plug-in's object
        // until its next call.
        EXPECT_EQ(BigG2P_ReleaseResult(g2p), 0u);
        EXPECT_EQ(liveBlocks(), before);
      }
    }
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(take(), Records{word[0] == u'p' ? "2/3:h@lo" : "2/3:k a t"});
    EXPECT_EQ(liveBlocks(), before);
  }
}

}  // namespace
