#pragma once
// The phone-set table of a language: from strings of the speech runtime's
// phone ids to the engine's 8-bit phoneme text. The file (little-endian)
// is a 16-byte head {unused, entry count N, key width K in 16-bit units,
// value width V in bytes} and N entries of a key of K phone ids
// (zero-padded) and a value of V bytes holding a zero-terminated phoneme
// text of at most V - 1 characters. Entries are sorted by key, element by
// element as unsigned 16-bit numbers, so a key sorts before its own
// extensions.
//
// Sapi5PhoneIDToQXPlusConvertor reads the file whole at construction; Open
// answers how that went. A file whose head does not fit, whose widths are
// 0, whose entries run past its end, or one of whose values has no
// terminator within its field, is refused (E_FAIL): a table is used only
// after every length in it was checked against the file.
#include <cstddef>
#include <cstdint>

#include "platform/sapi/sapi_types.h"
#include "sapi/recognizer/wrappers/engine_object.h"

// The conversion's result words.
inline constexpr HRESULT kPhoneTableMissing = HRESULT(0x80000002u);  // the file does not open
inline constexpr HRESULT kNoPhoneTable = HRESULT(0x8000200Au);       // no table was loaded
inline constexpr HRESULT kNoPhoneConversion = HRESULT(0x80002100u);  // a phone string the table cannot convert

// Pronunciations of engine phonemes written as phone ids: 0xE2B8, then one
// 0xE2xx element per phoneme byte (two zero bytes are added), or 0xE2B9,
// then elements that carry their own terminators (0xE200).
inline constexpr SPPHONEID kEnginePhonemesAddTerminators = 0xE2B8;
inline constexpr SPPHONEID kEnginePhonemesOwnTerminators = 0xE2B9;

// A table's entries, checked against the bytes that hold them.
class PhoneTable {
 public:
  static constexpr size_t kHeadBytes = 16;

  // Reads the head and checks every entry; false when the bytes are no
  // table (the object then holds none).
  bool Parse(const uint8_t* bytes, size_t size);

  bool Loaded() const { return entries_ != nullptr; }
  uint32_t Count() const { return count_; }
  uint32_t KeyWidth() const { return keyWidth_; }
  uint32_t ValueWidth() const { return valueWidth_; }
  // The length of the longest text of an entry.
  size_t LongestText() const { return longestText_; }

  // Converts ids[0 .. n-1] by greedy longest match (no backtracking) into
  // `out`, which holds n * LongestText() + 2 bytes: each match's text without
  // its terminator, then two zero bytes. The bytes written go to *length.
  // kNoPhoneConversion when some position has no matching entry.
  HRESULT Convert(const SPPHONEID* ids, size_t n, uint8_t* out, size_t capacity, size_t* length) const;

 private:
  uint16_t KeyAt(uint32_t entry, uint32_t element) const;
  // Compares the first `span` elements of the entry's key with ids[0 ..
  // length-1] followed by zeros.
  int Compare(uint32_t entry, const SPPHONEID* ids, uint32_t length, uint32_t span) const;
  // An entry that compares equal so, or -1.
  int64_t Search(const SPPHONEID* ids, uint32_t length, uint32_t span) const;
  const uint8_t* ValueAt(uint32_t entry) const;

  const uint8_t* entries_ = nullptr;
  uint32_t count_ = 0;
  uint32_t keyWidth_ = 0;
  uint32_t valueWidth_ = 0;
  size_t entryBytes_ = 0;
  size_t longestText_ = 0;
};

// Converted pronunciation bytes, owned (plat::crtMalloc memory).
struct ConvertedPronunciation {
  uint8_t* bytes = nullptr;
  size_t length = 0;
};
void FreeConverted(ConvertedPronunciation* converted);

class Sapi5PhoneIDToQXPlusConvertor : public virtual CEngineObject {
 public:
  // Reads the table file; the result is kept for Open.
  explicit Sapi5PhoneIDToQXPlusConvertor(const char16_t* path);
  ~Sapi5PhoneIDToQXPlusConvertor() override;

  HRESULT Open() override;   // the load result
  HRESULT Close() override;  // frees the table

  const PhoneTable* Table() const { return table_.Loaded() ? &table_ : nullptr; }

 private:
  uint8_t* bytes_ = nullptr;
  PhoneTable table_;
  HRESULT loadResult_ = S_OK;
};

// Phone ids (a string ending in 0) through the table: kNoPhoneTable
// without one, kNoPhoneConversion for a string it cannot convert (nothing
// is handed out then).
HRESULT ConvertSapiPhoneIds(const PhoneTable* table, const SPPHONEID* ids, ConvertedPronunciation* out);
// A pronunciation of any of the three types: phone ids (first element
// below 0x8000) through the table, or engine phonemes written as phone ids;
// kNoPhoneConversion for any other first element, or an engine phoneme
// element that is not 0xE2xx.
HRESULT ConvertPronunciation(const PhoneTable* table, const SPPHONEID* pronunciation, ConvertedPronunciation* out);
