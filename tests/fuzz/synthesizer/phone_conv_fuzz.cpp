// Reads arbitrary bytes as the text-to-speech server's phone-set
// conversion table and converts id strings through it: each entry's own
// ids, and ids taken from the end of the input. A conversion stays within
// the buffer its widths give and ends in its terminators; a failure hands
// out nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/engine/phone_conv.h"

namespace {

HeapHandle heap() {
  static HeapHandle h = [] {
    HeapHandle opened = nullptr;
    heap_Open2(&opened);
    return opened;
  }();
  return h;
}

void check(const tts::PhoneConvTable& table, std::vector<SPPHONEID> ids) {
  ids.push_back(0);
  char* out = nullptr;
  uint32_t size = 0;
  int kind = 0;
  const QxResult r = tts::ConvertPhonemes(heap(), &table, ids.data(), &out, &size, &kind);
  if (r != 0) {
    if (out || size) std::abort();
    return;
  }
  const size_t n = ids.size() - 1;
  if (!out || size < 1 || size > n * (table.width ? table.width : 1) + 2 || out[size - 1] != 0) std::abort();
  heap_Free(heap(), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  tts::PhoneConvTable table;
  if (!tts::readPhoneConvTable(bytes.data(), bytes.size(), &table)) return 0;
  for (uint32_t e = 0; e < table.count && e < 64; ++e) {
    std::vector<SPPHONEID> ids;
    for (uint32_t k = 0; k < table.ids && table.id(e, k); ++k) ids.push_back(table.id(e, k));
    check(table, ids);
    uint32_t found = 0;
    tts::ReversePhoneLookup(&table, table.phonemes(e), &found);
    if (found > e) std::abort();
  }
  std::vector<SPPHONEID> tail;
  for (size_t i = size >= 128 ? size - 128 : 0; i + 1 < size && tail.size() < 64; i += 2) {
    const SPPHONEID id = SPPHONEID(data[i] | data[i + 1] << 8);
    if (id) tail.push_back(id);
  }
  check(table, tail);
  return 0;
}
