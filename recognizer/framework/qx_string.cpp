// The framework's 16-bit string class.
#include "recognizer/framework/qx_string.h"

#include <cstring>

#include "recognizer/framework/ptr_containers.h"
#include "runtime/qx_utf8.h"

namespace {

// Holds zero-terminated 16-bit text in a buffer whose capacity and growth step are counted in
// bytes. A string without storage of its own points at this shared empty text, which must never be
// written or freed; its capacity is then 0, so asking ensure for even the terminator gives it a
// real buffer. Constructors begin in that state, and assigning and appending go through ensure and
// resize before they copy.
const char16_t kEmptyText[1] = {0};

QXString* self(void* string) { return static_cast<QXString*>(string); }
const QXString* self(const void* string) { return static_cast<const QXString*>(string); }

QxResult outOfMemory() { return qx::result(0x8760200A); }

// Rounds up to whole 16-bit characters: 5 becomes 6 and 6 stays 6.
constexpr uint64_t evenUp(uint64_t bytes) { return (bytes + 1) & ~uint64_t(1); }

uint32_t lengthOf(const char16_t* text) {
  uint32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// Tests the address, not the content: a string that was cleared still has its own buffer and is
// not shared.
bool isShared(const QXString* s) { return s->buffer == kEmptyText; }

// Reallocates the buffer to exactly `bytes` (even), keeping the text.
QxResult resize(void* string, uint64_t bytes) {
  QXString* s = self(string);
  // The largest even value that the 32-bit capacity field can hold.
  if (bytes > 0xFFFFFFFEu) return outOfMemory();
  const auto& slots = ooc::slots(string);
  // The shared empty text did not come from the heap, so it must not be handed to Realloc; the
  // first real buffer is a fresh allocation.
  void* grown = isShared(s) ? slots.Alloc(string, size_t(bytes)) : slots.Realloc(string, s->buffer, size_t(bytes));
  if (!grown) return outOfMemory();
  // A fresh block has no text to keep, so it gets a terminator to make it a valid empty string.
  if (isShared(s)) static_cast<char16_t*>(grown)[0] = 0;
  s->buffer = static_cast<char16_t*>(grown);
  s->capacity = uint32_t(bytes);
  return 0;
}

// The capacity the string grows to for `bytes`: by the step, or straight to
// the need with step 0.
uint64_t grownCapacity(const QXString* s, uint64_t bytes) {
  // With capacity 20, step 16 and a need of 50 bytes this gives 36, then 52; with step 0 it gives
  // 50. The 64-bit sum cannot wrap before the loop ends, and resize refuses a result that is too
  // large.
  uint64_t capacity = s->capacity;
  if (s->growthStep == 0) capacity = bytes;
  while (capacity < bytes) capacity += s->growthStep;
  return evenUp(capacity);
}

QxResult ensure(void* string, uint64_t bytes) {
  QXString* s = self(string);
  if (s->capacity >= bytes) return 0;
  return resize(string, grownCapacity(s, bytes));
}

// The capacity is in bytes, so half of it is the number of characters in the buffer.
bool insideBuffer(const QXString* s, const char16_t* text) {
  return text && !isShared(s) && text >= s->buffer && text < s->buffer + s->capacity / 2;
}

// Leaves HeapObject's class in place; QXString_ConEmpty installs the string's own class
// afterwards.
QxResult construct(void* string) {
  QxResult r = HeapObject_Con(string);
  if (r != 0) return r;
  QXString* s = self(string);
  s->buffer = const_cast<char16_t*>(kEmptyText);
  s->capacity = s->growthStep = 0;
  return 0;
}

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(QXString, QXString_Term)

QxResult QXString_ConEmpty(void* string) {
  QxResult r = construct(string);
  if (r == 0) OOC_INSTALL_PLAIN_CLASS(string, QXString, QXString_Term);
  return r;
}

// Sizes the buffer exactly, so "abc" takes 8 bytes. A null text gives an empty string with a
// 2-byte buffer of its own. If the allocation fails, the string is still a valid shared empty one.
QxResult QXString_Con(void* string, const char16_t* text) {
  QxResult r = QXString_ConEmpty(string);
  if (r != 0) return r;
  const uint32_t length = lengthOf(text);
  r = resize(string, (uint64_t(length) + 1) * 2);
  if (r != 0) return r;
  std::memcpy(self(string)->buffer, text ? text : kEmptyText, (size_t(length) + 1) * 2);
  return 0;
}

QxResult QXString_ConUtf8(void* string, const char* utf8) {
  if (!utf8) return QXString_Con(string, nullptr);
  QxResult r = QXString_ConEmpty(string);
  if (r != 0) return r;
  // The count includes the terminator, so the buffer takes the whole conversion.
  r = resize(string, uint64_t(Utf8_Utf8NbrOfSymbols(utf8)) * 2);
  if (r != 0) return r;
  utf8_Utf8To16bit(utf8, self(string)->buffer);
  return 0;
}

// Copies the text only; the other string's spare capacity and growth step are not taken over.
QxResult QXString_ConCopy(void* string, const QXString* other) {
  return QXString_Con(string, other ? other->buffer : nullptr);
}

QxResult QXString_ConReserve(void* string, uint32_t bytes, uint32_t growthStep) {
  QxResult r = QXString_ConEmpty(string);
  return r != 0 ? r : QXString_Reserve(string, bytes, growthStep);
}

QxResult QXString_Term(void* string) {
  QXString* s = self(string);
  if (!isShared(s) && s->buffer) ooc::slots(string).Free(string, s->buffer);
  // Returning to the shared empty state means that a second Term finds nothing to free.
  s->buffer = const_cast<char16_t*>(kEmptyText);
  s->capacity = s->growthStep = 0;
  return HeapObject_Term(string);
}

// Never shrinks the buffer. The growth step is replaced even when no room was needed, but stays as
// it was if the allocation fails.
QxResult QXString_Reserve(void* string, uint32_t bytes, uint32_t growthStep) {
  QXString* s = self(string);
  const uint64_t wanted = evenUp(bytes);
  if (s->capacity < wanted) {
    QxResult r = resize(string, wanted);
    if (r != 0) return r;
  }
  s->growthStep = uint32_t(evenUp(growthStep) & 0xFFFFFFFEu);
  return 0;
}

QxResult QXString_AssignN(void* string, const char16_t* text, uint32_t length) {
  QXString* s = self(string);
  if (!text) length = 0;
  const uint64_t bytes = (uint64_t(length) + 1) * 2;
  // A text inside this string's own buffer already fits it, so the buffer
  // does not move; it may overlap its new place.
  QxResult r = ensure(string, bytes);
  if (r != 0) return r;
  if (length) std::memmove(s->buffer, text, size_t(length) * 2);
  // Writes the two bytes of the terminator. This must follow the move: when the text lies in this
  // buffer, the terminator's place may still hold characters to be moved.
  std::memset(s->buffer + length, 0, size_t(bytes) - size_t(length) * 2);
  return 0;
}

QxResult QXString_Assign(void* string, const char16_t* text) { return QXString_AssignN(string, text, lengthOf(text)); }

// Keeps an existing buffer for reuse, but a shared empty string gets one allocated here, so
// clearing can fail for lack of memory.
QxResult QXString_Clear(void* string) { return QXString_AssignN(string, nullptr, 0); }

// Measures all texts first, so the buffer grows at most once: "ab" with "c", null and "de" totals
// 5 characters, or 12 bytes. Null entries add nothing.
QxResult QXString_AppendList(void* string, const char16_t* const* texts, uint32_t count) {
  QXString* s = self(string);
  uint64_t total = QXString_Length(string);
  for (uint32_t i = 0; i < count; ++i) total += lengthOf(texts[i]);
  const uint32_t length = QXString_Length(string);
  // With nothing to add, even a shared empty string is left without an allocation.
  if (total == length) return 0;
  const uint64_t bytes = (total + 1) * 2;
  bool aliased = false;
  // Such a text needs a separate target even if the result would fit, because the first character
  // appended overwrites the terminator by which its length is measured again in the copy loop.
  for (uint32_t i = 0; i < count; ++i) aliased = aliased || insideBuffer(s, texts[i]);
  // Appended texts that lie in this string's own buffer are read from the old
  // buffer while the joined text is written into a new one.
  char16_t* target = s->buffer;
  uint64_t capacity = s->capacity;
  if (aliased) {
    capacity = s->capacity >= bytes ? s->capacity : grownCapacity(s, bytes);
    if (capacity > 0xFFFFFFFEu) return outOfMemory();
    target = static_cast<char16_t*>(ooc::slots(string).Alloc(string, size_t(capacity)));
    if (!target) return outOfMemory();
    // The terminator is not copied; it is written once, after the last appended text.
    std::memcpy(target, s->buffer, size_t(length) * 2);
  } else {
    QxResult r = ensure(string, bytes);
    if (r != 0) return r;
    target = s->buffer;
  }
  char16_t* end = target + length;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = lengthOf(texts[i]);
    if (n) std::memcpy(end, texts[i], size_t(n) * 2);
    end += n;
  }
  *end = 0;
  if (aliased) {
    // The old buffer can go only now, after the last text that may lie in it has been read.
    ooc::slots(string).Free(string, s->buffer);
    s->buffer = target;
    s->capacity = uint32_t(capacity);
  }
  return 0;
}

QxResult QXString_Append(void* string, const char16_t* text) { return QXString_AppendList(string, &text, 1); }

// Works in place without changing the buffer's size. A zero as the new character cuts the text at
// the first match.
void QXString_ReplaceChar(void* string, char16_t from, char16_t to) {
  QXString* s = self(string);
  if (isShared(s)) return;
  for (char16_t* p = s->buffer; *p; ++p)
    if (*p == from) *p = to;
}

void QXString_Trim(void* string) {
  QXString* s = self(string);
  if (isShared(s)) return;
  // Blanks are the space and the codes 9 to 13, tab through carriage return; other Unicode spaces
  // are kept.
  auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  uint32_t length = QXString_Length(string), start = 0;
  while (start < length && blank(s->buffer[start])) ++start;
  while (length > start && blank(s->buffer[length - 1])) --length;
  // The ranges overlap when blanks are removed from the front, hence memmove.
  std::memmove(s->buffer, s->buffer + start, size_t(length - start) * 2);
  s->buffer[length - start] = 0;
}

// Appends a new QXString to the PtrList for each non-empty part: "a,,b" with "," gives "a" and
// "b". The list does not own its entries, so the caller has to delete them, including those
// already appended when a later part fails.
QxResult QXString_Split(void* string, const char16_t* separator, void* list) {
  const uint32_t sepLength = lengthOf(separator);
  if (!list || sepLength == 0) return qx::result(0x87602007);
  const char16_t* text = self(string)->buffer;
  const uint32_t size = lengthOf(text);
  auto findSeparator = [&](uint32_t from) {
    for (uint32_t at = from; at + sepLength <= size; ++at)
      if (std::memcmp(text + at, separator, size_t(sepLength) * 2) == 0) return at;
    // The text's size stands for no separator found: the rest becomes the last part, and the next
    // position lies past the size, which ends the loop.
    return size;
  };
  uint32_t pos = 0;
  while (pos <= size) {
    const uint32_t next = findSeparator(pos);
    if (next > pos) {
      void* part = ooc::alloc(string, sizeof(QXString));
      if (!part) return outOfMemory();
      QxResult r = QXString_ConEmpty(part);
      if (r == 0) r = QXString_AssignN(part, text + pos, next - pos);
      if (r == 0) r = PtrList_Append(list, part);
      if (r != 0) {
        // This part never reached the list, so nobody else could free it.
        QXString_Term(part);
        HeapObject_Free(part, part);
        return r;
      }
    }
    pos = next + sepLength;
  }
  return 0;
}

uint32_t QXString_Length(const void* string) { return lengthOf(self(string)->buffer); }

int QXString_IsEmpty(const void* string) {
  const QXString* s = self(string);
  return isShared(s) || s->buffer[0] == 0;
}

// Null counts as the empty text. The loop stops at the first difference or at the end of this
// string, so the last comparison is true only if both texts end there.
int QXString_Equals(const void* string, const char16_t* text) {
  const char16_t* a = self(string)->buffer;
  const char16_t* b = text ? text : kEmptyText;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

int QXString_EqualsString(const void* string, const QXString* other) {
  return QXString_Equals(string, other ? other->buffer : nullptr);
}

// The result is a separate block that the caller gives back with QXString_FreeUtf8; it is null
// when the allocation fails.
char* QXString_ToUtf8(void* string) {
  const char16_t* text = self(string)->buffer;
  const uint32_t bytes = utf8_16BitNbrOfUtf8Chars(text);
  auto* out = static_cast<char*>(ooc::slots(string).Alloc(string, bytes));
  if (out) utf8_16bitToUtf8(text, out);
  return out;
}

void QXString_FreeUtf8(void* string, char* utf8) { ooc::slots(string).Free(string, utf8); }

// The copy is sized to the text, not to the capacity, and is the caller's to release with
// QXString_FreeText; null means the allocation failed.
char16_t* QXString_Duplicate(void* string) {
  const char16_t* text = self(string)->buffer;
  const size_t bytes = (size_t(lengthOf(text)) + 1) * 2;
  auto* out = static_cast<char16_t*>(ooc::slots(string).Alloc(string, bytes));
  if (out) std::memcpy(out, text, bytes);
  return out;
}

void QXString_FreeText(void* string, char16_t* text) { ooc::slots(string).Free(string, text); }

}  // extern "C"
