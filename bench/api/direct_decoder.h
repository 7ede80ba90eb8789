#pragma once
// qolm-decode's road before it moved onto the engine's own (kept for the
// benchmark's comparison): the front-end facade feeds a small DataSink of
// its own (RecognizerSink), which drives a low-level recognizer instance
// over the compiled context directly.
//
// Every object lives on the framework's shared heap: OOC_INIT must have run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/decode/decoder.h"

namespace directroad {

class DirectDecoder {
 public:
  // Opens the language data and installs the context image (host or
  // foreign byte order), then sets the engine parameters; throws
  // std::runtime_error saying what was refused. Both buffers are copied.
  DirectDecoder(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                const std::vector<decode::RecognizerParam>& params = {});
  ~DirectDecoder();
  DirectDecoder(const DirectDecoder&) = delete;
  DirectDecoder& operator=(const DirectDecoder&) = delete;

  decode::Recognition recognize(const std::vector<int16_t>& samples);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace directroad
