#pragma once
// Recognition of feature records through the low-level recognizer, for the
// trainer's own checks and tuning: the language data and a compiled context
// image opened once, each utterance's records (projected features and the
// flag byte, as the front end gives them) handed over in one call, and the
// best hypothesis read back as the words its entries stand for. The
// language data's extra-event data (chunk 0xA00), when it has one, is
// attached as a recognizer object attaches it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/train/demo_contexts.h"

namespace trainer {

struct Recognized {
  std::vector<std::string> words;  // start, end and pauses left out
  int32_t confidence = -1;         // 0-10000, -1 without a hypothesis
  bool loopBetter = false;         // the extra-event loop scored better than the words
};

struct DecodeSettings {
  std::vector<std::pair<uint32_t, int32_t>> params;  // recognizer parameters set before each utterance
};

class LowLevelDecoder {
 public:
  // Throws std::runtime_error when the recognizer refuses the data or the context.
  LowLevelDecoder(const std::vector<uint8_t>& languageBlock, const train::ContextDescription& context);
  ~LowLevelDecoder();
  LowLevelDecoder(const LowLevelDecoder&) = delete;
  LowLevelDecoder& operator=(const LowLevelDecoder&) = delete;

  Recognized recognize(const std::vector<uint8_t>& records, const DecodeSettings& settings = {});

 private:
  struct Handles;
  Handles* handles_;
  std::vector<std::string> entryWords_;
};

}  // namespace trainer
