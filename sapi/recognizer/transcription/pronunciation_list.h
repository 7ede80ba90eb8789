#pragma once
// CPronunciationList: the pronunciations the server found for one word, as
// the entries a rule description's word cell points to: engine phoneme
// texts, each ending in two zero bytes, with their sizes. The list owns the
// bytes; Open makes room for its capacity.
#include <cstddef>
#include <cstdint>

#include "recognizer/api/parser/sapi5_grammar_desc.h"
#include "sapi/recognizer/wrappers/engine_object.h"

class CPronunciationList : public virtual CEngineObject {
 public:
  explicit CPronunciationList(uint32_t capacity) : capacity_(capacity) {}
  ~CPronunciationList() override;

  // Allocates the entries for the capacity (E_OUTOFMEMORY) and empties the list.
  HRESULT Open() override;

  // Appends the phoneme text that `bytes` begins with (up to its first zero
  // byte, never past `length`) with two zero bytes: its size is 2 for an
  // empty text, else the text's length + 2. E_FAIL when the list is full,
  // E_OUTOFMEMORY without memory.
  HRESULT Add(const uint8_t* bytes, size_t length);

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  const Sapi5PronEntry* Entries() const { return entries_; }

 private:
  void FreeEntries();

  uint32_t capacity_;
  uint32_t count_ = 0;
  Sapi5PronEntry* entries_ = nullptr;
};
