/*
 * Opens the bytes as a binary block, copies one chunk's payload into a vector and ends the reader,
 * giving an empty vector when the open or the search fails.
 */
#include "tools/decode/extra_event_data.h"

#include "recognizer/framework/binblock.h"

namespace decode {

std::vector<uint8_t> extraEventData(const std::vector<uint8_t>& block) {
  constexpr uint32_t kExtraEventChunk = 0xA00;
  std::vector<uint8_t> out;
  BinBlockReader reader;
  if (BinBlockReader_Con(&reader, block.data(), block.size()) != 0) return out;
  void* payload = nullptr;
  uint32_t size = 0;
  if (BinBlockReader_FindChunk(&reader, kExtraEventChunk, &payload, &size) == 0 && payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    out.assign(p, p + size);
  }
  BinBlockReader_Term(&reader);
  return out;
}

}  // namespace decode
