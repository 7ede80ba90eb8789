#pragma once
// A phrase as the runtime keeps it: its rule tree, its elements with their
// texts and confidences, where it lies in the stream. It is what a phrase
// builder holds, what the host records of every recognition, and what
// travels through the phrase interfaces as one block of task memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sapi/sapi_phrase.h"

namespace sapi::host {

struct PhraseElement {
  // The element's place and confidences from a record (its texts aside).
  static PhraseElement placed(const SPPHRASEELEMENT& record);

  uint32_t offset = 0;  // bytes from the phrase's start
  uint32_t size = 0;
  std::u16string display, lexical;
  std::vector<SPPHONEID> pronunciation;  // no terminating 0; empty: none
  uint8_t displayAttributes = 0;
  int8_t requiredConfidence = 0;
  int8_t actualConfidence = 0;
  float engineConfidence = 0;
};

struct PhraseRule {
  std::u16string name;
  uint32_t id = 0;
  uint32_t first = 0, count = 0;  // the elements it spans
  float engineConfidence = 0;
  int8_t confidence = 0;
  std::vector<PhraseRule> children;
};

// Bounds on what a phrase record handed in may hold.
inline constexpr uint32_t kMaxPhraseElements = 65535;
inline constexpr uint32_t kMaxPhraseRules = 4096;
inline constexpr uint32_t kMaxPhraseDepth = 64;
inline constexpr uint32_t kMaxPhraseText = 65535;       // characters of one text
inline constexpr uint32_t kMaxPrivateData = 1u << 20;  // bytes

struct PhraseData {
  LANGID language = 0;
  uint64_t grammarId = 0;
  uint64_t position = 0;  // the phrase's start in the stream, bytes
  uint32_t audioSize = 0;
  PhraseRule rule;
  std::vector<PhraseElement> elements;
  GUID engineId{};
  std::vector<uint8_t> privateData;

  // The display texts of `count` elements from `first` (kAll: to the end),
  // spaced as their display attributes say.
  static constexpr uint32_t kAll = 0xFFFFFFFF;
  std::u16string text(uint32_t first = 0, uint32_t count = kAll) const;

  // A copy of a phrase record. E_INVALIDARG for one that is not whole: a
  // wrong size, a missing pointer, a rule that spans elements the phrase
  // does not have, or more than the bounds above.
  static HRESULT fromPhrase(const SPPHRASE* phrase, PhraseData* out);
  // The phrase as one block of task memory (E_OUTOFMEMORY when it cannot be
  // allocated); the caller frees it with CoTaskMemFree.
  HRESULT toPhrase(SPPHRASE** out) const;
};

}  // namespace sapi::host
