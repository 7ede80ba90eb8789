/*
 * Keeps owned phrases packed from slot 0 of an array: Add appends, Release drains from the front,
 * and Resize replaces the whole array.
 */
#include "sapi/recognizer/machine/phrase_slots.h"

#include <new>

PhraseSlots::~PhraseSlots() {
  for (uint32_t i = 0; i < phraseCount_; ++i) delete slots_[i];
  delete[] slots_;
}

HRESULT PhraseSlots::Release() {
  while (phraseCount_ > 0) {
    CEngineObject* phrase = slots_[0];
    const HRESULT hr = phrase->Close();
    // The phrase that failed stays in slot 0, still owned, so a later call tries it again first.
    if (FAILED(hr)) return hr;
    delete phrase;
    for (uint32_t i = 1; i < phraseCount_; ++i) slots_[i - 1] = slots_[i];
    slots_[--phraseCount_] = nullptr;
  }
  return S_OK;
}

HRESULT PhraseSlots::Resize(uint32_t count) {
  CEngineObject** slots = nullptr;
  // For 0 the array stays null, and Add then refuses every phrase.
  if (count) {
    slots = new (std::nothrow) CEngineObject*[count]();
    if (!slots) return E_OUTOFMEMORY;
  }
  for (uint32_t i = 0; i < phraseCount_; ++i) delete slots_[i];
  delete[] slots_;
  slots_ = slots;
  slotCount_ = count;
  phraseCount_ = 0;
  return S_OK;
}

bool PhraseSlots::Add(CEngineObject* phrase) {
  if (phraseCount_ >= slotCount_) return false;
  slots_[phraseCount_++] = phrase;
  return true;
}
