// Saving a grammar object in its container and reading one back: the
// engine factory's parsers cannot archive; with a BnfParser as archive
// parser the container's chunks, its encodings, the grammar objects over a
// saved grammar and the factory that picks their class.
#include <bit>
#include <cstring>
#include <functional>

#include "recognizer/api/grammar/grm_saved_grammar.h"
#if !QX_EDITION_CE5
#include "recognizer/framework/binblock_layout.h"
#include "tests/recognizer/framework/binblock_test_support.h"
#else
#include <vector>
namespace qtest {
using Bytes = std::vector<uint8_t>;
}
#endif
#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "tests/recognizer/api/grammar/grm_object_fixture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;
// The order argument of the save calls for this machine: 1 when big-endian, 0 when little-endian.
// The tests take 1 - kHostOrder for the opposite order.
constexpr uint32_t kHostOrder = std::endian::native == std::endian::big ? 1 : 0;

// Adds a lexicon entry for "call" and the helpers that define a rule and save the object.
// bnfArchive stays false at this level, so a save is refused with kNotSupported; tests that need a
// saved block derive from SavedGrammarTest, which sets it.
class GrmObjectSaveTest : public GrmObjectTest {
 protected:
  void SetUp() override {
    GrmObjectTest::SetUp();
    lexicon.table[TableLexicon::text(u"call")] = {{2, "su"}};
  }
  // <R1>: "call", and "dial" with user-word data when `userWords` (which
  // raises the revision).
  void defineRules(EngineModeGrammar* o, bool userWords) {
    RuleDescription d;
    d.wordArc(d.word(u"call"), kBoth, 1);
    // The user-word data takes the revision from 0 to 1, the value ContainerChunks expects at the
    // head of chunk 3. Without this arc the revision stays 0 and the container has no such chunk.
    if (userWords) d.wordArc(d.word(u"dial", {{kSapi5PronBinary, "blob"}}), kBoth, 2);
    ASSERT_EQ(define(o, u"<R1>", d), 0u);
  }
  // Saves through `how`, or through SaveBinary when none is given, and copies the block so that it
  // can go back to the object's FreeBinary at once. If the save fails and leaves both outputs
  // alone, null and 0 give an empty result.
  Bytes save(EngineModeGrammar* o, std::function<QxResult(void**, uint32_t*)> how = nullptr) {
    void* block = nullptr;
    uint32_t size = 0;
    const QxResult r = how ? how(&block, &size) : grm(o)->SaveBinary(o, &block, &size);
    EXPECT_EQ(r, 0u);
    Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    if (block) {
      EXPECT_EQ(grm(o)->FreeBinary(o, block), 0u);
    }
    return out;
  }
  // The four bytes are in this machine's order, so they match chunk words saved in host order; a
  // word from a swapped container has to be compared with its swapped value.
  static std::string word32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
};

TEST_F(GrmObjectSaveTest, EngineParsersCannotArchive) {
  EngineModeGrammar* o = make();
  defineRules(o, false);
  // The block's own address and the size 77 are marks: a refused save must leave both outputs
  // untouched, which the checks below confirm after two refusals.
  void* block = &block;
  uint32_t size = 77;
  EXPECT_EQ(grm(o)->SaveBinary(o, &block, &size), sapi5::kNotSupported);
  EXPECT_EQ(grm(o)->SaveBinaryEx(o, 1, 4, 0, &block, &size), sapi5::kNotSupported);
  EXPECT_EQ(block, &block);
  EXPECT_EQ(size, 77u);
  // The archive parser is made once, with owner 1, and kept.
  ASSERT_EQ(parsers.calls.size(), 2u);
  EXPECT_EQ(parsers.calls[1].kind, 0u);
  EXPECT_EQ(parsers.calls[1].owner, kParserOwnerArchive);
}

TEST_F(GrmObjectSaveTest, SaveOptionsOfEachEncoding) {
  const uint32_t other = 1 - kHostOrder;
  struct Case {
    uint32_t order, width, platform, options;
  };
  // Host order, width 2 and platform 1 together give 0, while the same width and platform in the
  // other order have their UTF-16 and width flags spelled out. Platforms 0 and 7 give UTF-8. Width
  // 3 has no width flag, so on platform 1 just the host-order flag is left.
  const Case cases[] = {
      {kHostOrder, 2, 1, 0},
      {kHostOrder, 4, 1, kGrmSaveHostOrder | kGrmSaveUtf32 | kGrmSaveWidth4},
      {kHostOrder, 2, 0, kGrmSaveHostOrder | kGrmSaveUtf8 | kGrmSaveWidth2},
      {kHostOrder, 4, 7, kGrmSaveHostOrder | kGrmSaveUtf8 | kGrmSaveWidth4},
      {kHostOrder, 3, 0, kGrmSaveHostOrder | kGrmSaveUtf8},
      {kHostOrder, 3, 1, kGrmSaveHostOrder},
      {other, 2, 1, kGrmSaveSwappedOrder | kGrmSaveUtf16 | kGrmSaveWidth2},
      {other, 4, 1, kGrmSaveSwappedOrder | kGrmSaveUtf32 | kGrmSaveWidth4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.order << " " << c.width << " " << c.platform);
    EXPECT_EQ(GrmObject_SaveOptions(c.order, c.width, c.platform), c.options);
  }
}

TEST_F(GrmObjectSaveTest, BnfTextTest) {
  // Splits each character by shifting, so the result does not depend on the machine: '#', 0x0023,
  // becomes 00 23 when `big` is set and 23 00 otherwise.
  auto utf16 = [](const std::u16string& s, bool big, bool mark) {
    std::string out;
    if (mark) out += big ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t c : s) {
      const char hi = char(c >> 8), lo = char(c & 0xFF);
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  const bool hostBig = kHostOrder == 1;
  struct Case {
    const char* what;
    std::string bytes;
    QxResult result;
    uint32_t answer;
  };
  // "#BNF+AM " is 8 characters, exactly 16 bytes, and is still too short. The "#ABNF" text has 16
  // characters, 32 bytes, so it is refused for its content and not its length. The UTF-32
  // little-endian mark begins with the same FF FE as the UTF-16 one, so the two zero bytes must be
  // looked at as well; the explicit length 4 keeps those zeros in the string.
  const Case cases[] = {
      {"no mark, host order", utf16(u"#BNF+AM grammar", hostBig, false), 0, 1},
      {"little-endian mark", utf16(u"#BNF+AM grammar", false, true), 0, 1},
      {"big-endian mark", utf16(u"#BNF+AM grammar", true, true), 0, 1},
      {"big-endian without its mark", utf16(u"#BNF+AM grammar", !hostBig, false), 0, 0},
      {"16 bytes are too few", utf16(u"#BNF+AM ", hostBig, false), 0, 0},
      {"other text", utf16(u"#ABNF 1.0 gramma", hostBig, false), 0, 0},
      {"UTF-8 mark", "\xEF\xBB\xBF#BNF+AM grammar text", grmobject::kNotUtf16Text, 0},
      {"UTF-32 big-endian mark", std::string("\0\0\xFE\xFF", 4) + "#BNF+AM grammar", grmobject::kNotUtf16Text, 0},
      {"UTF-32 little-endian mark", std::string("\xFF\xFE\0\0", 4) + "#BNF+AM grammar", grmobject::kNotUtf16Text,
       0},
      {"too short for a mark", "\xEF\xBB\xBF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects 9, so the check also proves that the answer is written on the error results,
    // where it must be 0.
    uint32_t answer = 9;
    EXPECT_EQ(GrmIsBnfText(c.bytes.data(), uint32_t(c.bytes.size()), &answer), c.result);
    EXPECT_EQ(answer, c.answer);
  }
}

#if !QX_EDITION_CE5

// Makes saving possible by switching the archive parser to a BnfParser, and supplies the language
// object that both the saved and the restored grammars are built over.
class SavedGrammarTest : public GrmObjectSaveTest {
 protected:
  void SetUp() override {
    GrmObjectSaveTest::SetUp();
    parsers.bnfArchive = true;
    data = fixtures::writeLangData(fixtures::sampleLangData());
    ASSERT_EQ(LngObject_Con(&language, nullptr, rsrc, data.data(), uint32_t(data.size())), 0u);
  }
  void TearDown() override {
    // The grammars were made over `language`, so they are deleted before it is terminated.
    // Clearing the list keeps the base TearDown from deleting them a second time.
    for (EngineModeGrammar* g : objects) EXPECT_EQ(HeapObject__Delete(g), 0u);
    objects.clear();
    EXPECT_EQ(ooc::slots(&language).Term(&language), 0u);
    GrmObjectSaveTest::TearDown();
  }
  // A grammar object over a saved block; *out keeps the storage.
  QxResult restore(const Bytes& block, EngineModeGrammar** out, const char* version = kDataVersion,
                   size_t length = SIZE_MAX) {
    *out = static_cast<EngineModeGrammar*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EngineModeGrammar)));
    // A length of SIZE_MAX means the whole block; a smaller one presents a block that is cut
    // short. After a success the caller must list the object or delete it, and after a failure it
    // must free the storage, since nothing is added to objects here.
    return EngineModeGrammar_ConBinary(*out, nullptr, rsrc, &language, parsers.parsers(), version, block.data(),
                                       length == SIZE_MAX ? block.size() : length, &GrammarTest::logMessage, this);
  }
  // The binary grammar the archive parser writes for the object's grammar.
  static std::string archive(EngineModeGrammar* o, uint32_t options) {
    BnfParser bnf;
    EXPECT_EQ(BnfParser_Con(&bnf, 0), 0u);
    uint32_t size = 0;
    // Two passes: with a null buffer GrmArchive reports the size, then it fills a string of that
    // size. The parser is a fresh one, so the expected bytes do not come from the object's own
    // archive parser.
    EXPECT_EQ(GrmArchive(o->grm.grammar, &bnf, nullptr, &size, options), 0u);
    std::string out(size, '\0');
    EXPECT_EQ(GrmArchive(o->grm.grammar, &bnf, out.data(), &size, options), 0u);
    return out;
  }

  std::vector<uint8_t> data;
  LngObject language;
};

// Checks the header and the exact chunks of a default save, in file order, where the version chunk
// 3 stands before the grammar chunk 2.
TEST_F(SavedGrammarTest, ContainerChunks) {
  EngineModeGrammar* o = make(u"g", &language);
  defineRules(o, true);
  const Bytes block = save(o);
  BinBlockReader reader;
  ASSERT_EQ(BinBlockReader_Con(&reader, block.data(), block.size()), 0u);
  BinBlockHeader h;
  ASSERT_EQ(BinBlockReader_GetHeader(&reader, &h), 0u);
  EXPECT_EQ(h.type, 48u);
  EXPECT_EQ(h.version, 0x10000u);
  EXPECT_EQ(h.alignment, 4u);
  EXPECT_EQ(h.charWidth, 2u);
  EXPECT_EQ(h.platform, 1u);
  EXPECT_EQ(h.size, block.size());
  // The first word, 16, equals the length of its whole payload: 4 bytes for the word and 12 for
  // the text, as "ENU full" takes 9 with its terminator and is padded to 12. Chunk 1 holds the
  // kind that BaseBinGrmFactory_Create reads. Chunk 3 is the revision, 1, and the data version;
  // the length 10 takes in the terminator after nine digits.
  const std::vector<Chunk> expected = {
      {0xDDDD, word32(16) + std::string("ENU full\0\0\0\0", 12)},
      {1, word32(0)},
      {3, word32(1) + std::string("838860801", 10)},
      {2, archive(o, 0)},
  };
  EXPECT_EQ(readChunks(&reader), expected);
  BinBlockReader_Term(&reader);

  // Revision 0: no version chunk.
  EngineModeGrammar* plain = make(u"p", &language);
  defineRules(plain, false);
  const Bytes without = save(plain);
  ASSERT_EQ(BinBlockReader_Con(&reader, without.data(), without.size()), 0u);
  std::vector<uint32_t> ids;
  for (const Chunk& c : readChunks(&reader)) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0xDDDD, 1, 2}));
  BinBlockReader_Term(&reader);
}

TEST_F(SavedGrammarTest, SavedGrammarOpensAgain) {
  EngineModeGrammar* o = make(u"g", &language);
  defineRules(o, true);
  const Bytes block = save(o);
  EngineModeGrammar* again = nullptr;
  ASSERT_EQ(restore(block, &again), 0u);
  // From here TearDown owns the restored object and deletes it with the one it was saved from.
  objects.push_back(again);
  // The same 1 that stands at the head of the saved version chunk. Being above 0, it also makes
  // GetDataVersion answer the version, where a fresh object at revision 0 answers null.
  EXPECT_EQ(again->grm.revisionBase, 1u);
  EXPECT_STREQ(grm(again)->GetDataVersion(again), kDataVersion);
  const char16_t* name = nullptr;
  ASSERT_EQ(grm(again)->GetName(again, &name), 0u);
  EXPECT_EQ(std::u16string(name), u"g");
  EXPECT_EQ(body(again, u"<R1>"), body(o, u"<R1>"));
  EXPECT_EQ(again->grm.grammar->wordCount, o->grm.grammar->wordCount);
  EXPECT_EQ(std::memcmp(again->grm.grammar->languageBlock, o->grm.grammar->languageBlock, 128), 0);
  // Opened by a binary grammar parser of its own: the factory made none.
  EXPECT_EQ(again->definitionParser, nullptr);
  EXPECT_EQ(again->archiveParser, nullptr);
  // Saved once more, it keeps its revision and data version (its grammar,
  // compiled on opening, now also holds its network).
  const Bytes resaved = save(again);
  BinBlockReader reader;
  ASSERT_EQ(BinBlockReader_Con(&reader, resaved.data(), resaved.size()), 0u);
  const std::vector<Chunk> chunks = readChunks(&reader);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[2], (Chunk{3, word32(1) + std::string("838860801", 10)}));
  BinBlockReader_Term(&reader);
}

TEST_F(SavedGrammarTest, EncodingsOfTheContainer) {
  EngineModeGrammar* o = make(u"g", &language);
  defineRules(o, false);
  const uint32_t other = 1 - kHostOrder;
  // Asks for the opposite byte order with width 2 and platform 1, so that the order is the one
  // thing that differs from a default save.
  const Bytes swapped = save(o, [&](void** b, uint32_t* s) { return grm(o)->SaveBinaryEx(o, other, 2, 1, b, s); });
  BinBlockReader reader;
  ASSERT_EQ(BinBlockReader_Con(&reader, swapped.data(), swapped.size()), 0u);
  EXPECT_EQ(BinBlockReader_IsForeignOrder(&reader), 1);
  const std::vector<Chunk> chunks = readChunks(&reader);
  ASSERT_EQ(chunks.size(), 3u);
  // The leading word is swapped with the container. Chunk 1 holds 0, which reads the same in
  // either order, so the next check needs no swap.
  EXPECT_EQ(chunks[0].payload.substr(0, 4), word32(binblock::swap32(16)));
  EXPECT_EQ(chunks[1].payload, word32(0));
  EXPECT_EQ(chunks[2].payload, archive(o, kGrmSaveSwappedOrder | kGrmSaveUtf16 | kGrmSaveWidth2));
  BinBlockReader_Term(&reader);
  // The binary grammar is read in this machine's order only.
  EngineModeGrammar* again = nullptr;
  EXPECT_EQ(restore(swapped, &again), grm::kGrmNotBinary);
  // The failed constructor leaves the storage behind, and `again` was not listed in objects, so it
  // is freed by hand.
  heap_Free(qtest::objectHeap(), again);

  struct Case {
    uint32_t width, platform, headerWidth, headerPlatform, options;
  };
  // Each case changes one setting from the default of width 2 and platform 1: first the width,
  // then the platform. The header must report the values asked for, and the grammar chunk must
  // match an archive made with the corresponding flags.
  for (const Case& c : {Case{4, 1, 4, 1, kGrmSaveHostOrder | kGrmSaveUtf32 | kGrmSaveWidth4},
                        Case{2, 0, 2, 0, kGrmSaveHostOrder | kGrmSaveUtf8 | kGrmSaveWidth2}}) {
    SCOPED_TRACE(c.width * 10 + c.platform);
    const Bytes b =
        save(o, [&](void** p, uint32_t* s) { return grm(o)->SaveBinaryEx(o, kHostOrder, c.width, c.platform, p, s); });
    ASSERT_EQ(BinBlockReader_Con(&reader, b.data(), b.size()), 0u);
    // Starts from 9, a value neither case expects, so that a getter which wrote nothing would fail
    // the checks.
    uint32_t platform = 9, width = 9;
    BinBlockReader_GetEncoding(&reader, &platform, &width);
    EXPECT_EQ(width, c.headerWidth);
    EXPECT_EQ(platform, c.headerPlatform);
    // The grammar is the last chunk, so back() finds it however many chunks come before it.
    EXPECT_EQ(readChunks(&reader).back().payload, archive(o, c.options));
    BinBlockReader_Term(&reader);
  }
}

TEST_F(SavedGrammarTest, RefusedContainers) {
  EngineModeGrammar* o = make(u"g", &language);
  defineRules(o, true);
  const Bytes block = save(o);
  const std::string grammar = archive(o, 0);
  // Gives the made-up blocks the type, version and alignment of a real save, so that a refusal
  // comes from their chunks and not from the header.
  auto with = [&](const std::vector<Chunk>& chunks) { return buildBlock(48, 0x10000, 4, chunks); };
  struct Case {
    const char* what;
    Bytes block;
    const char* version;
    QxResult result;
    size_t length = SIZE_MAX;
  };
  // "ab" is 2 bytes, less than the 4-byte revision word. "838860801" is appended here without an
  // explicit length, which drops the terminator and leaves 4 + 9 bytes. 0x8000210A in the last two
  // rows is a marker for the loop below, which then accepts any failure code.
  const Case cases[] = {
      {"another data version", block, "838860802", grmobject::kDataVersionMismatch},
      {"no data version of its own", block, nullptr, grmobject::kDataVersionMismatch},
      {"version chunk without its word", with({{3, "ab"}, {2, grammar}}), kDataVersion,
       grmobject::kDataVersionMismatch},
      {"version text without terminator", with({{3, word32(1) + "838860801"}, {2, grammar}}), kDataVersion,
       grmobject::kDataVersionMismatch},
      {"no binary grammar", with({{1, word32(0)}}), kDataVersion, grm::kGrmNotBinary},
      {"block cut short", block, kDataVersion, 0x8000210A, block.size() - 8},
      {"no block", Bytes(3, 0), kDataVersion, 0x8000210A},
  };
  const size_t before = liveBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineModeGrammar* again = nullptr;
    const QxResult r = restore(c.block, &again, c.version, c.length);
    if (c.result == 0x8000210A) {
      EXPECT_TRUE(grm::failed(r)) << std::hex << r;  // the block reader's word
    } else {
      EXPECT_EQ(r, c.result);
    }
    // Once the storage is freed the count must be back at its starting value, which shows that the
    // failed constructor released whatever else it had allocated.
    heap_Free(qtest::objectHeap(), again);
    EXPECT_EQ(liveBlocks(), before);
  }
}

TEST_F(SavedGrammarTest, EachFailedAllocationIsOutOfMemory) {
  EngineModeGrammar* o = make(u"g", &language);
  defineRules(o, true);
  const Bytes block = save(o);
  const size_t before = liveBlocks();
  // Fails the first allocation of a save, then the second, and so on. When nth passes the number
  // of allocations a save makes, no fault strikes, the save succeeds and the loop ends.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    void* out = nullptr;
    uint32_t size = 0;
    plat::faults::failAllocation(nth);
    const QxResult r = grm(o)->SaveBinary(o, &out, &size);
    // Reset before the checks, so that a fault still pending cannot strike a later allocation.
    plat::faults::reset();
    if (r == 0) {
      // The save that gets through must equal the block made before the faults, so the failed
      // attempts have not changed the grammar.
      EXPECT_EQ(Bytes(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size), block);
      grm(o)->FreeBinary(o, out);
      break;
    }
    EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(liveBlocks(), before);
    // Bounds the loop: a save that kept failing for some other reason would otherwise run for
    // ever.
    ASSERT_LT(nth, 50);
  }
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    EngineModeGrammar* again = nullptr;
    // restore allocates the object's storage first, so nth 1 fails the second allocation, the
    // first one made by the constructor itself.
    plat::faults::failAllocation(nth + 1);  // past the storage
    const QxResult r = restore(block, &again);
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(HeapObject__Delete(again), 0u);
      break;
    }
    EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    heap_Free(qtest::objectHeap(), again);
    EXPECT_EQ(liveBlocks(), before);
    ASSERT_LT(nth, 100);
  }
  EXPECT_EQ(liveBlocks(), before);
}

// A factory that records which kind's operation ran, with what.
struct KindFactory {
  // Must stay the first member: the factory pointer handed to the operations is cast back to
  // KindFactory, and BaseBinGrmFactory_Con builds the base at the same address.
  BaseBinGrmFactory base;
  std::vector<std::string> calls;
};

QxResult createKind(void* factory, const char* kind, size_t length, uintptr_t a, uintptr_t b, uintptr_t c,
                    void** object) {
  // Records the kind, the block length and the sum of the three arguments. With 1, 2 and 3 passed
  // the sum is 6, which shows that they arrived but not in which order.
  static_cast<KindFactory*>(factory)->calls.push_back(std::string(kind) + " " + std::to_string(length) + " " +
                                                      std::to_string(a + b + c));
  *object = factory;
  return 0;
}
QxResult createKind0(void* f, const void*, size_t length, uintptr_t a, uintptr_t b, uintptr_t c, void** o) {
  return createKind(f, "0", length, a, b, c, o);
}
QxResult createKind1(void* f, const void*, size_t length, uintptr_t a, uintptr_t b, uintptr_t c, void** o) {
  return createKind(f, "1", length, a, b, c, o);
}
// Derives from BaseBinGrmFactory's class and replaces its operations; their place in the list is
// the kind they serve, createKind0 for 0 and createKind1 for 1.
const BaseBinGrmFactoryClass kKindFactoryClass = {
    {sizeof(KindFactory), &BaseBinGrmFactory_Class.desc, "KindFactory"},
    ooc::kHeapObjectSlots,
    {createKind0, createKind1}};

TEST_F(SavedGrammarTest, FactoryPicksTheKindsOperation) {
  KindFactory f;
  int owner = 0;
  ASSERT_EQ(BaseBinGrmFactory_Con(&f, &owner, rsrc, &language, parsers.parsers()), 0u);
  EXPECT_EQ(f.base.owner, &owner);
  EXPECT_EQ(f.base.language, &language);
  EXPECT_EQ(f.base.parserFactory, parsers.parsers());
  // Set after the constructor has run, so that Create finds the recording operations of this class
  // and not those of the base.
  ooc::setClass(&f, &kKindFactoryClass);
  struct Case {
    Bytes block;
    QxResult result;
  };
  // Kinds 0 and 1 are accepted, and a further chunk does no harm. A kind of 2, a 2-byte kind chunk
  // and a missing one are all kUnknownKind. Type 32 in place of 48, or bytes that form no block,
  // give kNotSavedGrammar.
  const Case cases[] = {
      {buildBlock(48, 0x10000, 4, {{1, word32(0)}}), 0},
      {buildBlock(48, 0x10000, 4, {{1, word32(1)}, {2, "x"}}), 0},
      {buildBlock(48, 0x10000, 4, {{1, word32(2)}}), grmobject::kUnknownKind},
      {buildBlock(48, 0x10000, 4, {{1, "ab"}}), grmobject::kUnknownKind},
      {buildBlock(48, 0x10000, 4, {}), grmobject::kUnknownKind},
      {buildBlock(32, 0x10000, 4, {{1, word32(0)}}), grmobject::kNotSavedGrammar},
      {Bytes(5, 0xEE), grmobject::kNotSavedGrammar},
  };
  for (const Case& c : cases) {
    void* object = nullptr;
    EXPECT_EQ(BaseBinGrmFactory_Create(&f, c.block.data(), c.block.size(), 1, 2, 3, &object), c.result);
  }
  // Two entries for seven blocks: the refused ones must not reach an operation. Each entry carries
  // the full length of its block, so the operation is given the whole container and not one chunk.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"0 " + std::to_string(cases[0].block.size()) + " 6",
                                                "1 " + std::to_string(cases[1].block.size()) + " 6"}));
}

#endif  // !QX_EDITION_CE5

}  // namespace
}  // namespace qtest
