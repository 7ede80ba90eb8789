// Converts arbitrary bytes, read as a record of phoneme strings, into speech
// units over a small inventory whose replacements include one that holds its
// own pattern. Every answer is a distinct speech-unit record of units of the
// inventory; a refusal is one of the conversion's own words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/lexicon/p2su/lex_p2su.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Bytes per text field, the closing NUL included, so a symbol, pattern or replacement can have at
// most 7 characters.
constexpr uint16_t kWidth = 8;
constexpr const char* kSymbols[] = {",", "'", "a", "b", "k", "t", "t&S", "a:", "#", "_", "i", "o", "e", "s", "n"};
constexpr uint16_t kCount = uint16_t(std::size(kSymbols));
// Each pair is a pattern and its replacement, with blanks as part of the text. Replacing " n " by
// " n n " leaves " n " in the result, so a conversion that kept rescanning its own output would
// never finish.
constexpr const char* kPairs[][2] = {{" t ", " t&S "}, {" n ", " n n "}, {"a: ", "a "}, {" s s", " s"}};
constexpr uint16_t kPairCount = uint16_t(std::size(kPairs));

// The header holds the two counts, then the two field widths. Rows are contiguous and fixed in
// width: the pattern of pair i starts at byte 16 * i and its replacement 8 bytes later.
struct Tables {
  uint16_t header[4] = {kCount, kPairCount, kWidth, kWidth};
  char symbols[kCount][kWidth] = {};
  char pairs[kPairCount][2][kWidth] = {};
  Tables() {
    // Copying at most kWidth - 1 characters into zeroed rows leaves the last byte as the NUL.
    for (uint16_t i = 0; i < kCount; ++i) std::strncpy(symbols[i], kSymbols[i], kWidth - 1);
    for (uint16_t i = 0; i < kPairCount; ++i) {
      std::strncpy(pairs[i][0], kPairs[i][0], kWidth - 1);
      std::strncpy(pairs[i][1], kPairs[i][1], kWidth - 1);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  static Tables tables;
  static LngObject language;
  static LexP2SU link;
  // Built once and shared by all inputs. The language keeps raw pointers into tables, so both are
  // static and outlive the call.
  static const bool made = [] {
    if (!started) return false;
    language.transcriptionKind = kLngTranscriptionBroad;
    language.phonemeHeader = reinterpret_cast<const uint8_t*>(tables.header);
    language.phonemeSymbols = reinterpret_cast<const uint8_t*>(tables.symbols);
    language.phonemeReplacements = reinterpret_cast<const uint8_t*>(tables.pairs);
    return LexP2SU_Con(&link, qtest::objectHeap(), nullptr, &language, nullptr) == 0;
  }();
  if (!made || size > 0xFFFFu) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  TranscriptionRecord request;
  if (trec_Init(&request, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kTrecPhonemes,
                kTrecLexiconRequest, 0) != 0)
    return 0;
  PtrQueue queue;
  if (PtrQueue_Con(&queue, 4, 4) != 0) std::abort();
  const QxResult r = LexP2SU_DoLookup(&link, &request, &queue);
  if (r != 0 && r != 0x81F03491u && r != 0x81F03492u && r != 0x81F0200Au && r != 0x8760200Au) std::abort();
  // This loop runs whatever r is, so records left in the queue by a refusal must meet the same
  // rules.
  for (uint32_t i = 0; i < PtrQueue_GetCount(&queue); ++i) {
    auto* a = static_cast<TranscriptionRecord*>(PtrQueue_GetAt(&queue, i));
    // A unit takes two bytes, so 6 bytes are 3 units; an odd or zero byte count is an error.
    if (a->kind != kTrecSpeechUnits || trec::byteCount(a) % 2 != 0 || trec::byteCount(a) == 0) std::abort();
    for (uint32_t u = 0; u < trec::byteCount(a) / 2; ++u) {
      if (static_cast<const uint16_t*>(a->data)[u] >= kCount) std::abort();
    }
    // Comparing with earlier answers only covers each pair once: 4 answers take 6 comparisons.
    for (uint32_t j = 0; j < i; ++j) {
      if (trec_Compare(a, static_cast<TranscriptionRecord*>(PtrQueue_GetAt(&queue, j))) == 0) std::abort();
    }
  }
  // The records are released while the queue can still reach them, before the queue itself goes.
  lex::freeRecords(&queue);
  PtrQueue_Term(&queue);
  return 0;
}
