#pragma once
// The two-call listings of the grammar store: an array of fixed entries, one
// per listed item, each pointing at the item's text, then the texts with
// their terminating zeros. The entry array is counted whole; an entry and
// its text are written only while the running total fits the given size.
// A null buffer asks for the size only; a nonzero given size that is too
// small answers 0x8210a009.
#include <cstring>

#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmBufferTooSmall = qx::result(0x8210a009);

// textOf(i) gives item i's text (null lists as ""); entryOf(i, text in the
// buffer) gives its entry.
template <class Entry, class TextOf, class EntryOf>
QxResult writeListing(void* buffer, uint32_t* size, uint32_t count, TextOf textOf, EntryOf entryOf) {
  const uint32_t given = *size;
  const size_t entryBytes = size_t(count) * sizeof(Entry);
  size_t textOffset = 0;
  bool short_ = false;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t* text = textOf(i);
    const size_t bytes = (wideLength(text) + 1) * sizeof(char16_t);
    if (buffer && entryBytes + textOffset + bytes <= given) {
      auto* dest = reinterpret_cast<char16_t*>(static_cast<char*>(buffer) + entryBytes + textOffset);
      std::memcpy(dest, text ? text : u"", bytes);
      static_cast<Entry*>(buffer)[i] = entryOf(i, static_cast<const char16_t*>(dest));
    } else if (buffer) {
      short_ = true;
    }
    textOffset += bytes;
  }
  *size = uint32_t(entryBytes + textOffset);
  return buffer && given != 0 && short_ ? kGrmBufferTooSmall : 0;
}

}  // namespace grm
