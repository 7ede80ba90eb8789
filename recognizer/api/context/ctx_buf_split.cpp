// CtxBufObject_SplitPhraseEntry: one entry per word of a phrase entry.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "recognizer/api/context/ctx_buf_object.h"
#include "runtime/qx_heap.h"

namespace {

constexpr char kWordSeparator = '_', kFrame = '#';

// The blank-separated words of the text.
std::vector<std::u16string_view> words(const char16_t* text) {
  // The views point into the entry's text, so it must stay unchanged until split has copied them.
  std::vector<std::u16string_view> out;
  const std::u16string_view all(text);
  for (size_t at = 0; at < all.size();) {
    // Runs of blanks yield no empty words: " New  York" gives two. Only the space character
    // separates; a tab stays part of its word.
    if (all[at] == u' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(all.find(u' ', at), all.size());
    out.push_back(all.substr(at, end - at));
    at = end;
  }
  return out;
}

// The '_'-separated words of the first string of a phoneme-string list,
// each without the frame marks it had at its ends.
std::vector<std::string_view> pieces(const PublicTranscription& t) {
  std::vector<std::string_view> out;
  const auto* data = static_cast<const char*>(t.data);
  // An empty list makes the counts differ, or both zero, and split then returns the entry whole.
  if (!data || t.size == 0) return out;
  // The search for the NUL stops at t.size, so data without one is not read past its end.
  const std::string_view first(data, strnlen(data, t.size));
  for (size_t at = 0;;) {
    const size_t end = std::min(first.find(kWordSeparator, at), first.size());
    std::string_view p = first.substr(at, end - at);
    // The emptiness is tested again for the second mark, because a lone "#" is already used up by
    // the first.
    if (!p.empty() && p.front() == kFrame) p.remove_prefix(1);
    if (!p.empty() && p.back() == kFrame) p.remove_suffix(1);
    // Unlike in words, empty pieces are kept: "#a_b#" gives a and b, "#a__b#" gives a, an empty
    // one and b. A doubled separator therefore changes the count that split compares.
    out.push_back(p);
    if (end == first.size()) break;
    at = end + 1;
  }
  return out;
}

// Works because an alignment is a power of two: with 16, 40 becomes 48 and 48 stays.
size_t roundUp(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

QxResult split(HeapHandle heap, const CtxBufEntry* entry, CtxBufEntry** entries, uint32_t* count) {
  std::vector<std::u16string_view> w;
  std::vector<std::string_view> p;
  if (entry->text && entry->transcriptionCount == 1 && entry->transcriptions &&
      entry->transcriptions[0].type == kCtxBufLookUp) {
    w = words(entry->text);
    p = pieces(entry->transcriptions[0]);
  }
  // Words and pieces can be paired by position only if their counts agree; a single word needs no
  // splitting.
  if (w.size() < 2 || w.size() != p.size()) {
    // A shallow copy: text and transcriptions still point to the caller's data, which must outlive
    // the result.
    auto* one = static_cast<CtxBufEntry*>(heap_Alloc(heap, sizeof(CtxBufEntry)));
    if (!one) return ctxbuf::kNoMemory;
    *one = *entry;
    *entries = one;
    *count = 1;
    return 0;
  }
  const size_t n = w.size();
  size_t textBytes = 0, dataBytes = 0;
  for (size_t i = 0; i < n; ++i) {
    textBytes += (w[i].size() + 1) * 2;
    dataBytes += p[i].size() + 4;  // the frame marks, the string's NUL and the list's
  }
  // Layout of the block: entries, transcriptions, texts, phoneme data. The first two are rounded
  // up so that what follows them is aligned; the phoneme data are single bytes and need no
  // padding.
  const size_t transcriptionsAt = roundUp(n * sizeof(CtxBufEntry));
  const size_t textsAt = transcriptionsAt + roundUp(n * sizeof(PublicTranscription));
  const size_t dataAt = textsAt + textBytes;
  auto* block = static_cast<unsigned char*>(heap_Alloc(heap, dataAt + dataBytes));
  if (!block) return ctxbuf::kNoMemory;
  auto* out = reinterpret_cast<CtxBufEntry*>(block);
  auto* transcriptions = reinterpret_cast<PublicTranscription*>(block + transcriptionsAt);
  auto* text = reinterpret_cast<char16_t*>(block + textsAt);
  auto* data = reinterpret_cast<char*>(block + dataAt);
  for (size_t i = 0; i < n; ++i) {
    std::char_traits<char16_t>::copy(text, w[i].data(), w[i].size());
    text[w[i].size()] = 0;
    // The piece "a" takes 5 bytes: #, a, # and two NULs. This must match the sum made above, or
    // the last pieces would overrun the block.
    const size_t bytes = p[i].size() + 4;
    data[0] = kFrame;
    std::memcpy(data + 1, p[i].data(), p[i].size());
    data[p[i].size() + 1] = kFrame;
    data[p[i].size() + 2] = 0;
    data[p[i].size() + 3] = 0;
    // The whole record is copied first to keep its type and other fields; then data and size are
    // replaced.
    transcriptions[i] = entry->transcriptions[0];
    transcriptions[i].data = data;
    transcriptions[i].size = uint32_t(bytes);
    // Each word gets the value of the phrase.
    out[i] = CtxBufEntry{entry->value, text, 1, &transcriptions[i]};
    text += w[i].size() + 1;
    data += bytes;
  }
  *entries = out;
  *count = uint32_t(n);
  return 0;
}

}  // namespace

extern "C" {

QxResult CtxBufObject_SplitPhraseEntry(void* object, const CtxBufEntry* entry, CtxBufEntry** entries,
                                       uint32_t* count) {
  if (!object || !entry || !entries || !count) return ctxbuf::kBadRecord;
  *entries = nullptr;
  *count = 0;
  // The vectors may throw, and no exception should leave a C function. They are complete before
  // the block is allocated, so a throw loses no heap memory.
  try {
    return split(ooc::heapOf(object), entry, entries, count);
  } catch (const std::bad_alloc&) {
    return ctxbuf::kNoMemory;
  }
}

}  // extern "C"
