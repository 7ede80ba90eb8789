#pragma once
// Phone-set table files for the tests: a head {0, count, key width, value
// width} and the entries as given (the caller sorts them), little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sapi/sapi_types.h"

namespace qtest {

struct PhoneTableEntry {
  std::vector<SPPHONEID> key;
  std::string text;
};

inline void appendWord(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char(v >> (8 * i)));
}

inline std::string phoneTableBytes(uint32_t keyWidth, uint32_t valueWidth, const std::vector<PhoneTableEntry>& entries) {
  std::string out;
  appendWord(&out, 0);
  appendWord(&out, uint32_t(entries.size()));
  appendWord(&out, keyWidth);
  appendWord(&out, valueWidth);
  for (const PhoneTableEntry& e : entries) {
    for (uint32_t i = 0; i < keyWidth; ++i) {
      const SPPHONEID id = i < e.key.size() ? e.key[i] : 0;
      out.push_back(char(id & 0xFF));
      out.push_back(char(id >> 8));
    }
    std::string value = e.text;
    value.resize(valueWidth, '\0');
    out += value;
  }
  return out;
}

}  // namespace qtest
