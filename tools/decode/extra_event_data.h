#pragma once
// The extra-event data that language data carries for recognizers (chunk
// 0xA00): a blob the recognizer takes with asrspill_SetData beside the
// language data, so that its extra-event loop runs beside the grammar.
#include <cstdint>
#include <vector>

namespace decode {

// The chunk's payload copied out, or nothing when the block has none or is
// not a binary block.
std::vector<uint8_t> extraEventData(const std::vector<uint8_t>& languageBlock);

}  // namespace decode
