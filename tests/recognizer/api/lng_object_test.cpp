/*
 * Builds language objects from language data blocks, whole, reduced or damaged, and checks the
 * fields they expose, the result words of refusals and that no heap block is left over. Most tests
 * take a sample description or its chunk list, change one thing, write it out as a block and hand
 * that to the constructor. An object's storage is allocated apart from its construction, so it
 * must be released even when construction fails. The later tests fail allocations in turn and
 * cover the small language object that carries just a name.
 */
#include "recognizer/api/lng_object.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::LangDataDesc;
using fixtures::RawChunk;
using Chunks = std::vector<RawChunk>;

constexpr QxResult kUnusable = 0x85F03600;
#if QX_EDITION_CE5
// The CE 5 edition makes no version check on the engine data (such blocks
// open), and its block reader answers a missing chunk with its generic
// word (0x80002015 after the edition's mapping).
constexpr QxResult kIncompatibleVersion = 0;
// Given before the edition's mapping; the refusal test passes its expected words through
// qx::result before comparing.
constexpr QxResult kChunkNotFound = 0x80002014;
#else
constexpr QxResult kIncompatibleVersion = 0x85F03648;
constexpr QxResult kChunkNotFound = 0x80003654;
#endif

// The helpers split allocation from construction, so that a test can look at an object, or delete
// it, whichever way its constructor ended.
class LngObjectTest : public qtest::FrameworkTest {
 protected:
  // Constructs a language object over the block; *out keeps the storage,
  // which the caller deletes (also after a failure).
  static QxResult construct(const std::vector<uint8_t>& block, LngObject** out) {
    *out = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    if (!*out) return qx::result(0x8000200A);
    int owner = 0;
    // An empty block is passed as a null pointer with size 0, since data() of an empty vector need
    // not be null.
    return LngObject_Con(*out, &owner, ResourceHandle{nullptr, 0}, block.empty() ? nullptr : block.data(),
                         uint32_t(block.size()));
  }
  // The construction's result word, leaving nothing behind.
  static QxResult attempt(const std::vector<uint8_t>& block) {
    LngObject* o = nullptr;
    const QxResult r = construct(block, &o);
    // Runs after a failed construction too, so the constructor must leave the object in a state
    // that can be deleted.
    EXPECT_EQ(HeapObject__Delete(o), 0u);
    return r;
  }
  static std::vector<uint8_t> write(const LangDataDesc& d) { return fixtures::writeLangData(d); }
};

// Looks at one level only; chunks inside another are reached by a second call on its subChunks. A
// missing id fails the test and yields the first chunk, as a reference must be returned, so the
// list must not be empty.
RawChunk& find(Chunks& chunks, uint32_t id) {
  for (RawChunk& c : chunks) {
    if (c.id == id) return c;
  }
  ADD_FAILURE() << "no chunk " << id;
  return chunks.front();
}
// An id that is not there changes nothing and is not reported.
void dropChunk(Chunks& chunks, uint32_t id) {
  std::erase_if(chunks, [id](const RawChunk& c) { return c.id == id; });
}
// Copied bytewise because the pointer into the block need not be aligned for a 16-bit read.
uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

TEST_F(LngObjectTest, FullLanguageDataGivesEveryField) {
  LangDataDesc d = fixtures::sampleLangData();
  d.transcriptionKind = "Narrow";
  d.chunks.push_back({0x220, {1, 0, 0, 0}, {}});
  d.chunks.push_back({0x1000, {9, 8, 7, 6, 5}, {}});
  const std::vector<uint8_t> block = write(d);
  const size_t before = liveBlocks();
  LngObject* o = nullptr;
  ASSERT_EQ(construct(block, &o), 0u);

  // The object points into the caller's block and makes no copy, so the block must outlive it.
  EXPECT_EQ(o->data, block.data());
  EXPECT_EQ(o->size, block.size());
  EXPECT_EQ(o->frontEndData, block.data());
  EXPECT_EQ(o->frontEndSize, block.size());
  EXPECT_EQ(o->heap, qtest::objectHeap());
  EXPECT_EQ(o->rateCode, 16u);
  EXPECT_EQ(o->frameShift, 160u);
  EXPECT_EQ(o->frontEndOption, 1u);
  EXPECT_EQ(o->noiseOption, 2u);
  EXPECT_EQ(o->transcriptionKind, uint32_t(kLngTranscriptionNarrow));
  ASSERT_NE(o->dictionary, nullptr);
  // The five bytes of chunk 0x1000, added above.
  EXPECT_EQ(std::vector<uint8_t>(o->dictionary, o->dictionary + o->dictionarySize),
            (std::vector<uint8_t>{9, 8, 7, 6, 5}));
  // The phoneme tables: three symbols of width 8, one replacement pair.
  ASSERT_NE(o->phonemeHeader, nullptr);
  EXPECT_GT(o->phonemeChunkSize, 0u);
  // The header starts with two 16-bit counts: symbols at offset 0, replacement pairs at offset 2.
  EXPECT_EQ(u16(o->phonemeHeader), 3u);
  EXPECT_EQ(u16(o->phonemeHeader + 2), 1u);
  // Entries lie 8 bytes apart, so +8 is the second symbol. A replacement pair is two such entries:
  // "a:" at 0 and "a" at 8.
  EXPECT_STREQ(reinterpret_cast<const char*>(o->phonemeSymbols) + 8, "w_x");
  EXPECT_STREQ(reinterpret_cast<const char*>(o->phonemeReplacements), "a:");
  EXPECT_STREQ(reinterpret_cast<const char*>(o->phonemeReplacements) + 8, "a");

  // The language interface, reached directly through its field.
  EXPECT_EQ(std::u16string(lng::languageCode(&o->lngIface)), u"ENU");
  EXPECT_STREQ(lng::languageName(&o->lngIface), "ENU full");
  EXPECT_EQ(LngObject_GetLanguageBlock(o), reinterpret_cast<const uint8_t*>(o->languageName));
  EXPECT_EQ(std::memcmp(LngObject_GetLanguageBlock(o), fixtures::languageBlock("ENU full").data(), 128), 0);

  // The base interface and the object's place in the framework.
  EXPECT_EQ(ooc::outerOf(o), o);
  EXPECT_EQ(ooc::interfaceOf(o, kAsrBaseInterfaceId), &o->asr.baseIface);
  // Starts as 7 so that the 0 expected below must come from the call.
  uint32_t status = 7;
  EXPECT_EQ(o->asr.baseIface->GetStatus(o, &status), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(o->asr.baseIface->IsKindOf(o, kTypeRecognizer), 0);
#if QX_EDITION_CE5
  EXPECT_STREQ(ooc::classOf(o)->base->name, "AsrObject");
#else
  EXPECT_EQ(OOC_IsInstanceOf(o, "AsrObject"), 1);
#endif

  EXPECT_EQ(HeapObject__Delete(o), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

// With no phoneme chunk at all the phoneme pointers are null and construction succeeds. That
// differs from a chunk 0x900 that is present but lacks one of its tables, which is refused.
TEST_F(LngObjectTest, OptionalChunksMayBeAbsent) {
  LangDataDesc d;
  d.language = fixtures::languageBlock("ENU bare");
  d.languageCode = "ENU";
  d.transcriptionKind = "Broad";
  LngObject* o = nullptr;
  // The block is a temporary that ends with this statement, so the checks below keep to null
  // pointers and values held outside it.
  ASSERT_EQ(construct(write(d), &o), 0u);
  EXPECT_EQ(o->dictionary, nullptr);
  EXPECT_EQ(o->dictionarySize, 0u);
  EXPECT_EQ(o->phonemeChunk, nullptr);
  EXPECT_EQ(o->phonemeHeader, nullptr);
  EXPECT_EQ(o->phonemeReplacements, nullptr);
  EXPECT_EQ(o->phonemeSymbols, nullptr);
  EXPECT_EQ(std::u16string(o->languageCode), u"ENU");
  EXPECT_EQ(o->transcriptionKind, uint32_t(kLngTranscriptionBroad));
  // Without chunk 0x200 the accessor's defaults: 11000 Hz, 110 samples.
  EXPECT_EQ(o->rateCode, 11u);
  EXPECT_EQ(o->frameShift, 110u);
  EXPECT_EQ(o->noiseOption, 0u);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

// The code is the rate in thousands of hertz, 11000 giving 11, but just for exact rates: 16001 is
// refused, although dividing by 1000 and dropping the rest would also give 16.
TEST_F(LngObjectTest, SampleRateBecomesARateCode) {
  const struct {
    uint32_t hertz;
    QxResult result;
    uint32_t code;
  } cases[] = {{8000, 0, 8}, {11000, 0, 11}, {16000, 0, 16}, {22050, kUnusable, 0}, {16001, kUnusable, 0}};
  for (const auto& c : cases) {
    LangDataDesc d = fixtures::sampleLangData();
    d.rate = {c.hertz, 80};
    LngObject* o = nullptr;
    EXPECT_EQ(construct(write(d), &o), c.result) << c.hertz;
    // The code is checked just for accepted rates; the storage is deleted in either case.
    if (c.result == 0) {
      EXPECT_EQ(o->rateCode, c.code) << c.hertz;
    }
    EXPECT_EQ(HeapObject__Delete(o), 0u);
  }
}

// The match is exact: another case, a longer text that begins with "Broad" and an empty text are
// all refused.
TEST_F(LngObjectTest, TranscriptionKindIsBroadOrNarrowExactly) {
  const struct {
    std::string text;
    QxResult result;
  } cases[] = {{"Broad", 0}, {"Narrow", 0}, {"broad", kUnusable}, {"Broadly", kUnusable}, {"", kUnusable}};
  for (const auto& c : cases) {
    LangDataDesc d = fixtures::sampleLangData();
    d.transcriptionKind = c.text;
    EXPECT_EQ(attempt(write(d)), c.result) << c.text;
  }
  // The text may also fill the chunk without a NUL.
  Chunks chunks = fixtures::langDataChunks(fixtures::sampleLangData());
  // Exactly six bytes, so the comparison must stop at the chunk's size and not look for a NUL
  // beyond it.
  find(chunks, 0x150).bytes = {'N', 'a', 'r', 'r', 'o', 'w'};
  LngObject* o = nullptr;
  EXPECT_EQ(construct(fixtures::writeBlock(16, chunks), &o), 0u);
  EXPECT_EQ(o->transcriptionKind, uint32_t(kLngTranscriptionNarrow));
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

// The code is widened byte by byte to 16-bit units and ends at the first NUL or after eight bytes.
// Widening must be unsigned: 0xC9 becomes U+00C9, where sign extension would give U+FFC9.
TEST_F(LngObjectTest, LanguageCodeTakesEightBytesAndItsTerminator) {
  const struct {
    std::vector<uint8_t> bytes;
    std::u16string code;
  } cases[] = {
      {{'E', 'N', 'U', 0, 0, 0, 0, 0}, u"ENU"},
      {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}, u"ABCDEFGH"},  // nothing beyond eight
      {{'E', 'N', 0, 'X', 'Y', 0, 0, 0}, u"EN"},
      {{'F', 'R', 0xC9, 0, 0, 0, 0, 0}, u"FR\u00C9"},  // a byte above 0x7F is its own character
  };
  for (const auto& c : cases) {
    Chunks chunks = fixtures::langDataChunks(fixtures::sampleLangData());
    find(chunks, 0x100).bytes = c.bytes;
    LngObject* o = nullptr;
    ASSERT_EQ(construct(fixtures::writeBlock(16, chunks), &o), 0u);
    EXPECT_EQ(std::u16string(lng::languageCode(&o->lngIface)), c.code);
    // Matters most for "ABCDEFGH", whose eight bytes bring no NUL of their own.
    EXPECT_EQ(o->languageCode[kLngCodeUnits], 0);
    EXPECT_EQ(HeapObject__Delete(o), 0u);
  }
}

TEST_F(LngObjectTest, UnusableLanguageDataIsRefused) {
  // Overwrites one 32-bit header word: the block type is at offset 0, the version at offset 4. In
  // the version the major number is in the upper half, so 0x20000 is major 2 and 0x10300 is major
  // 1 with minor 3.
  auto header = [](std::vector<uint8_t>& block, size_t at, uint32_t v) { std::memcpy(&block[at], &v, 4); };
  // A case damages either the chunk list before it is written or the finished bytes afterwards.
  // The short sizes sit just under what the sample's counts ask for: three symbols of 8 bytes need
  // 24 and get 20, one pair of 16 bytes gets 15. The overwritten entries are the last in their
  // tables, the third symbol at 16 and the second half of the pair at 8, so a check of the first
  // entry alone would miss them.
  const struct {
    const char* what;
    std::function<void(Chunks&)> chunks;
    std::function<void(std::vector<uint8_t>&)> block;
    QxResult result;
  } cases[] = {
      {"another block type", nullptr, [&](auto& b) { header(b, 0, 32); }, kUnusable},
      {"foreign byte order", nullptr,
       [](auto& b) { b = fixtures::writeBlock(16, fixtures::langDataChunks(fixtures::sampleLangData()), true); },
       kUnusable},
      {"no data", nullptr, [](auto& b) { b.clear(); }, kUnusable},
      {"shorter than a word", nullptr, [](auto& b) { b.resize(3); }, kUnusable},
      {"shorter than its header", nullptr, [](auto& b) { b.resize(20); }, 0x80002006},
      {"major version 2", nullptr, [&](auto& b) { header(b, 4, 0x20000); }, kIncompatibleVersion},
      {"minor version above 2", nullptr, [&](auto& b) { header(b, 4, 0x10300); }, kIncompatibleVersion},
      {"no language block", [](Chunks& c) { dropChunk(c, 0x001); }, nullptr, kChunkNotFound},
      {"language block short", [](Chunks& c) { find(c, 0x001).bytes.resize(127); }, nullptr, kUnusable},
      {"name without its NUL", [](Chunks& c) { find(c, 0x001).bytes.assign(128, 'x'); }, nullptr, kUnusable},
      {"no language code", [](Chunks& c) { dropChunk(c, 0x100); }, nullptr, kUnusable},
      {"language code short", [](Chunks& c) { find(c, 0x100).bytes.resize(7); }, nullptr, kUnusable},
      {"no transcription kind", [](Chunks& c) { dropChunk(c, 0x150); }, nullptr, kUnusable},
      {"no phoneme header", [](Chunks& c) { dropChunk(find(c, 0x900).subChunks, 0x901); },
       nullptr, kUnusable},
      {"no replacement table",
       [](Chunks& c) { dropChunk(find(c, 0x900).subChunks, 0x902); }, nullptr,
       kUnusable},
      {"no symbol table",
       [](Chunks& c) { dropChunk(find(c, 0x900).subChunks, 0x903); }, nullptr,
       kUnusable},
      {"phoneme header short", [](Chunks& c) { find(find(c, 0x900).subChunks, 0x901).bytes.resize(6); }, nullptr,
       kUnusable},
      {"symbol table short", [](Chunks& c) { find(find(c, 0x900).subChunks, 0x903).bytes.resize(20); }, nullptr,
       kUnusable},
      {"symbol without its NUL",
       [](Chunks& c) { std::memset(find(find(c, 0x900).subChunks, 0x903).bytes.data() + 16, 'x', 8); }, nullptr,
       kUnusable},
      {"replacement table short", [](Chunks& c) { find(find(c, 0x900).subChunks, 0x902).bytes.resize(15); },
       nullptr, kUnusable},
      {"replacement without its NUL",
       [](Chunks& c) { std::memset(find(find(c, 0x900).subChunks, 0x902).bytes.data() + 8, 'x', 8); }, nullptr,
       kUnusable},
      // Tables the accessor refuses leave it unopened.
      {"rate chunk short", [](Chunks& c) { find(c, 0x200).bytes.resize(4); }, nullptr, 0x85F0200A},
  };
  const size_t before = liveBlocks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Chunks chunks = fixtures::langDataChunks(fixtures::sampleLangData());
    // A case leaves the step it does not use null, and calling an empty std::function would throw.
    if (c.chunks) c.chunks(chunks);
    std::vector<uint8_t> block = fixtures::writeBlock(16, chunks);
    if (c.block) c.block(block);
    EXPECT_EQ(attempt(block), qx::result(c.result));
    // Holds for each case, so a refusal at any of these stages must release what was taken before
    // it.
    EXPECT_EQ(liveBlocks(), before);
  }
}

TEST_F(LngObjectTest, FailedAccessorAllocationsInTurnLeaveNothingBehind) {
  const std::vector<uint8_t> block = write(fixtures::sampleLangData());
  // Allocated once, before the faults are armed, so that n counts just the constructor's own
  // allocations. The same storage is constructed again after each failure.
  LngObject* o = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
  ASSERT_NE(o, nullptr);
  const size_t before = liveBlocks();
  for (int n = 1;; ++n) {
    // Ends the test if construction keeps failing, as the loop has no other bound.
    ASSERT_LT(n, 20) << "construction never succeeded";
    plat::faults::failAllocation(n);
    const QxResult r = LngObject_Con(o, nullptr, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size()));
    plat::faults::reset();
    if (r == 0) {
      // Success at n = 1 would mean that no allocation had been made to fail and the test had
      // shown nothing.
      EXPECT_GT(n, 1);
      // Growth can be expected just where the heap counts its blocks.
      if (kHeapIsTracked) {
        EXPECT_GT(liveBlocks(), before);
      }
      break;
    }
    EXPECT_EQ(r, qx::result(0x85F0200A)) << n;
    // Left null so that ending the object does not touch an accessor that was never opened.
    EXPECT_EQ(o->langData, nullptr) << n;
    EXPECT_EQ(liveBlocks(), before) << n;
  }
  // Term ends the object but keeps its storage, which `before` already counts; the storage is then
  // freed separately.
  EXPECT_EQ(LngObject_Term(o), 0u);
  EXPECT_EQ(liveBlocks(), before);
  heap_Free(qtest::objectHeap(), o);
}

TEST_F(LngObjectTest, NameOnlyCarriesItsNameAsTheCode) {
  const size_t before = liveBlocks();
  auto* o = static_cast<LngNameOnly*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngNameOnly)));
  ASSERT_NE(o, nullptr);
  const std::u16string name = u"eng-US";
  ASSERT_EQ(LngNameOnly_Con(o, name.c_str()), 0u);
  // The given name comes back unchanged as the language code, without the eight-unit limit of the
  // data block's code; the language name is a fixed text.
  EXPECT_EQ(std::u16string(lng::languageCode(&o->lngIface)), name);
  EXPECT_NE(lng::languageCode(&o->lngIface), name.c_str());  // a copy
  EXPECT_STREQ(lng::languageName(&o->lngIface), "Not Supported");
#if QX_EDITION_CE5
  EXPECT_STREQ(ooc::classOf(o)->name, "LngNameOnly");  // filled on first construction
  EXPECT_EQ(ooc::classOf(o)->base, HeapObject_GetClass());
#else
  EXPECT_EQ(OOC_IsInstanceOf(o, "LngNameOnly"), 1);
#endif
  EXPECT_EQ(HeapObject__Delete(o), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(LngObjectTest, NameOnlyOutOfMemoryInTurn) {
  auto* o = static_cast<LngNameOnly*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngNameOnly)));
  ASSERT_NE(o, nullptr);
  const size_t before = liveBlocks();
  // The string object, then its text.
  for (int n = 1; n <= 2; ++n) {
    // n = 1 fails the string object. n = 2 lets it through and fails its text, so the string
    // object must then be released again for the block count to match.
    plat::faults::failAllocation(n);
    EXPECT_EQ(LngNameOnly_Con(o, u"deu"), qx::result(0x8760200A)) << n;
    plat::faults::reset();
    EXPECT_EQ(liveBlocks(), before) << n;
    // Term must accept an object whose constructor failed; the next round constructs in the same
    // storage.
    EXPECT_EQ(LngNameOnly_Term(o), 0u);
  }
  // With no fault armed the storage still takes a full construction after two failed ones.
  ASSERT_EQ(LngNameOnly_Con(o, u"deu"), 0u);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
}

}  // namespace
