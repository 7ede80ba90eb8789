/*
 * Keeps a small set of id and value pairs, one per id, in an array sized exactly to its count.
 */
#include "sapi/recognizer/machine/pending_params.h"

#include <new>

bool PendingParams::Find(uint32_t id, int32_t* value) const {
  for (uint16_t i = 0; i < count_; ++i) {
    if (entries_[i].id == id) {
      *value = entries_[i].value;
      return true;
    }
  }
  return false;
}

bool PendingParams::Set(uint32_t id, int32_t value) {
  for (uint16_t i = 0; i < count_; ++i) {
    if (entries_[i].id == id) {
      entries_[i].value = value;
      return true;
    }
  }
  // The count is 16 bits wide, so one more entry would wrap it to 0.
  if (count_ == UINT16_MAX) return false;
  auto* grown = new (std::nothrow) PendingParam[count_ + 1];
  if (!grown) return false;
  for (uint16_t i = 0; i < count_; ++i) grown[i] = entries_[i];
  grown[count_] = {id, value};
  // The old array goes only after the copy, so a failed allocation leaves the set unchanged.
  delete[] entries_;
  entries_ = grown;
  ++count_;
  return true;
}

void PendingParams::Remove(uint32_t id) {
  for (uint16_t i = 0; i < count_; ++i) {
    if (entries_[i].id != id) continue;
    // Closes the gap and keeps the order.
    for (uint16_t j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
    if (--count_ == 0) Clear();
    return;
  }
}

void PendingParams::Clear() {
  delete[] entries_;
  entries_ = nullptr;
  count_ = 0;
}
