// Restores arbitrary bytes as a recognizer's state block; a block the
// recognizer takes is written again and must be taken again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/recstate/recstate_recognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = OOC_INIT() == 0;
  static recstate::Recognizer* r = started ? new recstate::Recognizer : nullptr;
  if (!r || !r->rec || size > 0xFFFFFFFFu) return 0;
  const std::vector<uint8_t> block(data, data + size);  // aligned, and exactly `size` long
  const RecIface& rec = r->iface();
  if (rec.SetStateBlock(r->rec, block.empty() ? nullptr : block.data(), uint32_t(block.size())) != 0) return 0;
  uint32_t bytes = 0;
  if (rec.GetStateBlock(r->rec, nullptr, &bytes) != 0) std::abort();
  std::vector<uint8_t> again(bytes);
  if (rec.GetStateBlock(r->rec, again.data(), &bytes) != 0) std::abort();
  if (rec.SetStateBlock(r->rec, again.data(), bytes) != 0) std::abort();
  return 0;
}
