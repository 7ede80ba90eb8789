/*
 * Keeps a zero-terminated text in one heap block that grows on demand. Set and the Append family
 * go through Reserve, which counts the terminator as part of the capacity, and write only after it
 * succeeds. The length is not stored but found by scanning for the zero, so a zero inside appended
 * characters ends the text there. Copies get a block of their own, and the destructor releases it.
 */
#pragma once
// Growable strings on the runtime heap: CWHeapStr holds UTF-16 text,
// CHeapStr 8-bit text. A string without text (null) reads as empty. Every
// growth that fails leaves the string as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/qx_heap.h"

namespace tts {

template <class Char>
class HeapString {
 public:
  explicit HeapString(HeapHandle heap = nullptr) : heap_(heap) {}
  HeapString(HeapHandle heap, size_t capacity) : heap_(heap) {
    Reserve(capacity);
  }
  HeapString(HeapHandle heap, const Char* text, size_t count) : heap_(heap) {
    if (text && count) Append(text, count);
  }
  HeapString(const HeapString& other) : heap_(other.heap_) { copyFrom(other); }
  HeapString& operator=(const HeapString& other) {
    if (this == &other) return *this;
    // A target that already has a heap keeps it; otherwise it takes the other's. The handle is
    // saved first because Free also clears heap_.
    HeapHandle heap = heap_ ? heap_ : other.heap_;
    Free();
    heap_ = heap;
    copyFrom(other);
    return *this;
  }
  ~HeapString() { Free(); }

  const Char* c_str() const {
    // The array is static, so the pointer stays valid after the string is gone; Equals relies on
    // this when it takes the text of a temporary.
    static constexpr Char kEmpty[1] = {0};
    return text_ ? text_ : kEmpty;
  }
  Char* data() { return text_; }
  size_t Length() const {
    size_t n = 0;
    while (text_ && text_[n]) ++n;
    return n;
  }
  size_t Capacity() const { return capacity_; }
  HeapHandle heap() const { return heap_; }

  // Grows to n characters; a new buffer starts as an empty text.
  bool Reserve(size_t n) {
    if (n == 0 || capacity_ >= n) return true;
    // The block grows to exactly n characters with no spare room, so repeated AppendChar calls
    // reallocate each time unless capacity was reserved beforehand.
    auto* grown = static_cast<Char*>(heap_Realloc(heap_, text_, n * sizeof(Char)));
    if (!grown) return false;
    if (!text_) grown[0] = 0;
    text_ = grown;
    capacity_ = n;
    return true;
  }
  void Set(const Char* text) {
    const size_t n = text ? lengthOf(text) : 0;
    // The extra character is the terminator. Set(nullptr) therefore gives an empty text but keeps
    // the block for later use.
    if (!Reserve(n + 1)) return;
    if (n) std::memcpy(text_, text, n * sizeof(Char));
    text_[n] = 0;
  }
  void Append(const Char* text) {
    if (text) Append(text, lengthOf(text));
  }
  // The source must not point into this string's own block, since Reserve may move it before the
  // copy.
  void Append(const Char* text, size_t count) {
    if (!text || count == 0) return;
    const size_t at = Length();
    if (!Reserve(at + count + 1)) return;
    std::memcpy(text_ + at, text, count * sizeof(Char));
    text_[at + count] = 0;
  }
  void AppendChar(Char c) { Append(&c, 1); }
  void SetChar(Char c) {
    const Char t[2] = {c, 0};
    Set(t);
  }
  void AppendLower(const Char* text) {
    if (!text) return;
    for (size_t i = 0; text[i]; ++i) AppendChar(text[i] >= 'A' && text[i] <= 'Z' ? Char(text[i] - 'A' + 'a') : text[i]);
  }
  bool Equals(const Char* other) const {
    const Char* a = c_str();
    const Char* b = other ? other : HeapString().c_str();
    while (*a && *a == *b) ++a, ++b;
    // The loop stops at the end of a or at the first difference, so the texts are equal only if
    // both are at their terminator here.
    return *a == *b;
  }
  bool Equals(const HeapString& other) const { return Equals(other.c_str()); }
  bool NotEquals(const Char* other) const { return !Equals(other); }
  void Clear() {
    if (text_) text_[0] = 0;
  }
  // The heap handle is dropped along with the text; a string to be filled again needs a new one,
  // as operator= provides.
  void Free() {
    if (text_) heap_Free(heap_, text_);
    text_ = nullptr;
    heap_ = nullptr;
    capacity_ = 0;
  }

  static size_t lengthOf(const Char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
  }

 private:
  void copyFrom(const HeapString& other) {
    // If the source has no text or the allocation fails, the target stays without text and reads
    // as empty.
    if (!other.text_ || !Reserve(other.capacity_)) return;
    std::memcpy(text_, other.text_, (other.Length() + 1) * sizeof(Char));
  }

  Char* text_ = nullptr;
  HeapHandle heap_ = nullptr;
  size_t capacity_ = 0;
};

using CHeapStr = HeapString<char>;

class CWHeapStr : public HeapString<char16_t> {
 public:
  using HeapString<char16_t>::HeapString;
  // Appends an 8-bit text of the ANSI code page, widened; a failed
  // conversion leaves the old end.
  void AppendNarrow(const CHeapStr& text);
  void AppendNarrow(const char* text);
};

}  // namespace tts
