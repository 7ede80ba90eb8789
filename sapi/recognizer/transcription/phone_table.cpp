#include "sapi/recognizer/transcription/phone_table.h"

#include <cstdio>
#include <cstring>

#include "platform/plat_crt.h"
#include "platform/plat_file.h"

namespace {

uint32_t readWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t idCount(const SPPHONEID* ids) {
  size_t n = 0;
  while (ids[n]) ++n;
  return n;
}

// A buffer for `n` units of at most `perUnit` bytes and two terminators;
// null when the size does not fit or memory is out.
uint8_t* conversionBuffer(size_t n, size_t perUnit, size_t* capacity) {
  if (perUnit && n > (SIZE_MAX - 2) / perUnit) return nullptr;
  *capacity = n * perUnit + 2;
  return static_cast<uint8_t*>(plat::crtMalloc(*capacity));
}

}  // namespace

bool PhoneTable::Parse(const uint8_t* bytes, size_t size) {
  entries_ = nullptr;
  if (!bytes || size < kHeadBytes) return false;
  const uint32_t count = readWord(bytes + 4);
  const uint32_t keyWidth = readWord(bytes + 8);
  const uint32_t valueWidth = readWord(bytes + 12);
  if (keyWidth == 0 || valueWidth == 0) return false;
  const uint64_t entryBytes = 2 * uint64_t(keyWidth) + valueWidth;
  const size_t room = size - kHeadBytes;
  if (count && entryBytes > room / count) return false;
  const uint8_t* entries = bytes + kHeadBytes;
  size_t longest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* value = entries + size_t(i) * entryBytes + 2 * size_t(keyWidth);
    const void* end = std::memchr(value, 0, valueWidth);
    if (!end) return false;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - value);
    if (length > longest) longest = length;
  }
  longestText_ = longest;
  entries_ = entries;
  count_ = count;
  keyWidth_ = keyWidth;
  valueWidth_ = valueWidth;
  entryBytes_ = size_t(entryBytes);
  return true;
}

uint16_t PhoneTable::KeyAt(uint32_t entry, uint32_t element) const {
  const uint8_t* p = entries_ + size_t(entry) * entryBytes_ + 2 * size_t(element);
  return uint16_t(p[0] | p[1] << 8);
}

const uint8_t* PhoneTable::ValueAt(uint32_t entry) const {
  return entries_ + size_t(entry) * entryBytes_ + 2 * size_t(keyWidth_);
}

int PhoneTable::Compare(uint32_t entry, const SPPHONEID* ids, uint32_t length, uint32_t span) const {
  for (uint32_t e = 0; e < span; ++e) {
    const uint16_t k = KeyAt(entry, e);
    const uint16_t id = e < length ? ids[e] : 0;
    if (k != id) return k < id ? -1 : 1;
  }
  return 0;
}

int64_t PhoneTable::Search(const SPPHONEID* ids, uint32_t length, uint32_t span) const {
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = Compare(mid, ids, length, span);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

HRESULT PhoneTable::Convert(const SPPHONEID* ids, size_t n, uint8_t* out, size_t capacity, size_t* length) const {
  size_t at = 0;
  size_t pos = 0;
  while (pos < n) {
    const size_t rest = n - pos;
    const uint32_t longest = rest < keyWidth_ ? uint32_t(rest) : keyWidth_;
    uint32_t matched = 0;
    // Entries are sorted, so those that begin with the next ids stand together.
    while (matched < longest && Search(ids + pos, matched + 1, matched + 1) >= 0) ++matched;
    const int64_t entry = matched ? Search(ids + pos, matched, keyWidth_) : -1;
    if (entry < 0) return kNoPhoneConversion;
    const uint8_t* text = ValueAt(uint32_t(entry));
    const size_t textLength = std::strlen(reinterpret_cast<const char*>(text));  // terminated within its field
    if (textLength + 2 > capacity - at) return kNoPhoneConversion;
    std::memcpy(out + at, text, textLength);
    at += textLength;
    pos += matched;
  }
  if (capacity - at < 2) return kNoPhoneConversion;
  out[at++] = 0;
  out[at++] = 0;
  *length = at;
  return S_OK;
}

void FreeConverted(ConvertedPronunciation* converted) {
  plat::crtFree(converted->bytes);
  *converted = {};
}

Sapi5PhoneIDToQXPlusConvertor::Sapi5PhoneIDToQXPlusConvertor(const char16_t* path) {
  FILE* file = path ? plat::openStreamWide(path, u"rb") : nullptr;
  if (!file) {
    loadResult_ = kPhoneTableMissing;
    return;
  }
  uint64_t size = 0;
  if (!plat::streamFileSize(file, &size) || size > SIZE_MAX) {
    loadResult_ = E_FAIL;
  } else if (!(bytes_ = static_cast<uint8_t*>(plat::crtMalloc(size ? size_t(size) : 1)))) {
    loadResult_ = E_OUTOFMEMORY;
  } else if (std::fread(bytes_, 1, size_t(size), file) != size || !table_.Parse(bytes_, size_t(size))) {
    loadResult_ = E_FAIL;
  }
  std::fclose(file);
}

Sapi5PhoneIDToQXPlusConvertor::~Sapi5PhoneIDToQXPlusConvertor() { plat::crtFree(bytes_); }

HRESULT Sapi5PhoneIDToQXPlusConvertor::Open() {
  CEngineObject::Open();
  return loadResult_;
}

HRESULT Sapi5PhoneIDToQXPlusConvertor::Close() {
  table_ = PhoneTable();
  plat::crtFree(bytes_);
  bytes_ = nullptr;
  return CEngineObject::Close();
}

HRESULT ConvertSapiPhoneIds(const PhoneTable* table, const SPPHONEID* ids, ConvertedPronunciation* out) {
  *out = {};
  if (!table) return kNoPhoneTable;
  const size_t n = idCount(ids);
  size_t capacity = 0;
  // No match adds more than the table's longest text.
  uint8_t* buffer = conversionBuffer(n, table->LongestText(), &capacity);
  if (!buffer) return E_OUTOFMEMORY;
  size_t length = 0;
  const HRESULT hr = table->Convert(ids, n, buffer, capacity, &length);
  if (FAILED(hr)) {
    plat::crtFree(buffer);
    return hr;
  }
  *out = {buffer, length};
  return S_OK;
}

HRESULT ConvertPronunciation(const PhoneTable* table, const SPPHONEID* pronunciation, ConvertedPronunciation* out) {
  *out = {};
  const SPPHONEID first = pronunciation[0];
  if (first < 0x8000) return ConvertSapiPhoneIds(table, pronunciation, out);
  if (first != kEnginePhonemesAddTerminators && first != kEnginePhonemesOwnTerminators) return kNoPhoneConversion;
  const SPPHONEID* elements = pronunciation + 1;
  const size_t n = idCount(elements);
  for (size_t i = 0; i < n; ++i)
    if ((elements[i] & 0xFF00u) != 0xE200u) return kNoPhoneConversion;
  size_t capacity = 0;
  uint8_t* buffer = conversionBuffer(n, 1, &capacity);
  if (!buffer) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) buffer[i] = uint8_t(elements[i] & 0xFFu);
  size_t length = n;
  if (first == kEnginePhonemesAddTerminators) {
    buffer[length++] = 0;
    buffer[length++] = 0;
  }
  *out = {buffer, length};
  return S_OK;
}
