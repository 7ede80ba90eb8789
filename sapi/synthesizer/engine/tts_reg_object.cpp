/*
 * Opens a registry key for reading and returns its string values as UTF-16 text, by name or by
 * index. The constructor opens the key and counts its values, the lookup by name walks that many,
 * and the destructor closes the key. On a key that did not open, lookups return 0.
 */
#include "sapi/synthesizer/engine/tts_reg_object.h"

#include <vector>

#include "runtime/qx_edition.h"

namespace tts {

namespace {

constexpr uint32_t kMaxValues = 50;
constexpr size_t kDataBytes = qx::kCe5 ? 512 : 1024;
// Limits both the name and the text that EnumValue returns, in 16-bit units.
constexpr size_t kEnumChars = 80;

// The text of a string value's data, up to its first zero unit; false for
// another type or data that is not whole 16-bit units.
bool textOf(uint32_t type, const std::vector<uint8_t>& data, size_t limitChars, std::u16string* out) {
  if ((type != plat::kRegSz && type != 2) || data.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i + 1 < data.size() && out->size() < limitChars; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    *out += c;
  }
  return true;
}

plat::RegKey rootKey(uint32_t root) {
  switch (root) {
    case CTtsRegObject::kClassesRoot: return plat::kHkeyClassesRoot;
    case CTtsRegObject::kCurrentUser: return plat::kHkeyCurrentUser;
    case CTtsRegObject::kLocalMachine: return plat::kHkeyLocalMachine;
    case CTtsRegObject::kUsers: return plat::kHkeyUsers;
    default: return nullptr;
  }
}

}  // namespace

CTtsRegObject::CTtsRegObject(uint32_t root, const char16_t* subKey) {
  // An unknown root gives null and leaves the object closed, like a key that cannot be opened.
  const plat::RegKey parent = rootKey(root);
  if (!parent || plat::regOpenKey(parent, subKey, &key_) != 0) {
    key_ = nullptr;
    return;
  }
  open_ = true;
  std::u16string name;
  while (count_ < kMaxValues && plat::regEnumValue(key_, count_, &name, nullptr, nullptr) == 0) ++count_;
}

CTtsRegObject::~CTtsRegObject() {
  if (open_) plat::regCloseKey(key_);
}

int CTtsRegObject::GetValue(const char16_t* name, std::u16string* text) {
  if (!open_ || !name) return 0;
  // Covers at most the first 50 values. The comparison is exact, including case, and the first
  // match decides the result even when its data is too long or no string.
  for (uint32_t i = 0; i < count_; ++i) {
    std::u16string valueName;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (plat::regEnumValue(key_, i, &valueName, &type, &data) != 0) return 0;
    if (valueName != name) continue;
    return data.size() <= kDataBytes && textOf(type, data, kDataBytes / 2, text) ? 1 : 0;
  }
  return 0;
}

int CTtsRegObject::EnumValue(uint32_t index, std::u16string* name, std::u16string* text) {
  if (!open_) return 0;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (plat::regEnumValue(key_, index, name, &type, &data) != 0) return 0;
  if (name->size() > kEnumChars) name->resize(kEnumChars);
  // A value that is not a string still counts as found, with empty text, so a caller can go on to
  // the next index.
  if (!textOf(type, data, kEnumChars, text)) text->clear();
  return 1;
}

}  // namespace tts
