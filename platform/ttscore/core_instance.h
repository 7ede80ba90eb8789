#pragma once
// The instances of the stand-in core components: heap records whose first
// word is a mark of their kind, so that anything else handed in as an
// instance is refused rather than used.
#include "platform/ttscore/core_message.h"

namespace ttscore {

// T has `uint32_t mark` and `static constexpr uint32_t kMark`.
template <typename T>
T* instanceOf(void* instance) {
  auto* t = static_cast<T*>(instance);
  return t && t->mark == T::kMark ? t : nullptr;
}

template <typename T>
QxResult closeInstance(void* instance) {
  T* t = instanceOf<T>(instance);
  if (!t) return kCoreBadArgument;
  t->mark = 0;
  delete t;
  return 0;
}

}  // namespace ttscore
