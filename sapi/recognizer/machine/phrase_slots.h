#pragma once
// The machine's slots for the phrases of one result: the best phrase and
// its alternates, as many slots as the recognizer's MaxNBest. A filled
// slot owns its phrase (an open engine object) until the phrases are
// released.
#include <cstdint>

#include "sapi/recognizer/wrappers/engine_object.h"

class PhraseSlots {
 public:
  PhraseSlots() = default;
  ~PhraseSlots();
  PhraseSlots(const PhraseSlots&) = delete;
  PhraseSlots& operator=(const PhraseSlots&) = delete;

  // Closes and deletes the phrases of the filled slots, emptying each; a
  // close that fails stops there with its answer (the slots after it stay
  // filled). Empty at last: S_OK.
  HRESULT Release();
  // `count` empty slots in place of the old ones; E_OUTOFMEMORY (the old
  // slots kept) when they cannot be made. The caller releases the phrases
  // first.
  HRESULT Resize(uint32_t count);
  // Puts the phrase in the next free slot; false when every slot is full.
  bool Add(CEngineObject* phrase);

  uint32_t SlotCount() const { return slotCount_; }
  uint32_t PhraseCount() const { return phraseCount_; }
  CEngineObject* At(uint32_t slot) const { return slot < phraseCount_ ? slots_[slot] : nullptr; }

 private:
  CEngineObject** slots_ = nullptr;
  uint32_t slotCount_ = 0;
  uint32_t phraseCount_ = 0;
};
