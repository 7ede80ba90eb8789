// Reads arbitrary bytes as a phone-set table and converts phone strings
// through it: its own keys, and ids taken from the end of the input. A
// table that is read converts within the bounds its widths give, and every
// conversion ends in two zero bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sapi/recognizer/transcription/phone_table.h"

namespace {

void check(const PhoneTable& table, std::vector<SPPHONEID> ids) {
  ids.push_back(0);
  ConvertedPronunciation out;
  const HRESULT hr = ConvertPronunciation(&table, ids.data(), &out);
  if (SUCCEEDED(hr)) {
    const size_t n = ids.size() - 1;
    const size_t most = ids[0] >= 0x8000 ? n + 2 : n * table.LongestText() + 2;
    if (out.length > most) std::abort();
    const bool terminated = out.length >= 2 && out.bytes[out.length - 1] == 0 && out.bytes[out.length - 2] == 0;
    if (ids[0] != kEnginePhonemesOwnTerminators && !terminated) std::abort();
  } else if (out.bytes || out.length) {
    std::abort();
  }
  FreeConverted(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);  // exactly `size` long
  PhoneTable table;
  if (!table.Parse(bytes.data(), bytes.size())) return 0;
  // Up to 64 ids from the input's last bytes, zeros left out.
  std::vector<SPPHONEID> tail;
  for (size_t i = size >= 128 ? size - 128 : 0; i + 1 < size && tail.size() < 64; i += 2) {
    const SPPHONEID id = SPPHONEID(data[i] | data[i + 1] << 8);
    if (id) tail.push_back(id);
  }
  if (!tail.empty()) check(table, tail);
  // Each of the first keys, alone and twice over.
  const uint32_t width = table.KeyWidth();
  for (uint32_t e = 0; e < table.Count() && e < 16; ++e) {
    std::vector<SPPHONEID> key;
    const uint8_t* at = bytes.data() + PhoneTable::kHeadBytes + size_t(e) * (2 * size_t(width) + table.ValueWidth());
    for (uint32_t k = 0; k < width && k < 64; ++k) {
      const SPPHONEID id = SPPHONEID(at[2 * k] | at[2 * k + 1] << 8);
      if (!id) break;
      key.push_back(id);
    }
    if (key.empty()) continue;
    check(table, key);
    std::vector<SPPHONEID> twice = key;
    twice.insert(twice.end(), key.begin(), key.end());
    check(table, twice);
  }
  return 0;
}
