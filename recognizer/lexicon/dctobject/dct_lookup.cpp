// DctObject's Dct interface: lookup into public elements, the dictionary's
// information, its keys and its sub-dictionary descriptions.
#include <cstring>

#include "recognizer/lexicon/dctobject/dct_convert.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"

using dct::self;

namespace {

// The header words in front of a lookup's elements.
struct EntriesHead {
  EdctEntry* entries;  // the service's, handed back on free
  // Kept because the service wants the count back along with the entries.
  uint32_t count;
  // Elements that own copies; below count only while a lookup is still converting or has failed.
  uint32_t converted;
};

// The header words in front of the public descriptions.
struct DescsHead {
  EdctSubDctInfo* infos;  // the service's, handed back on free
  uint32_t count;
};

// The array starts directly behind the header, so the header's size must be a multiple of the
// element's alignment. A new field can break this.
static_assert(sizeof(EntriesHead) % alignof(PublicTranscription) == 0);
static_assert(sizeof(DescsHead) % alignof(DctSubDctDesc) == 0);

// Undoes the head + 1 of DctObject_Lookup, so it is valid only for the exact pointer that lookup
// gave out, not for one moved along the array.
EntriesHead* headOf(PublicTranscription* array) {
  return reinterpret_cast<EntriesHead*>(reinterpret_cast<unsigned char*>(array) - sizeof(EntriesHead));
}
DescsHead* headOf(DctSubDctDesc* array) {
  return reinterpret_cast<DescsHead*>(reinterpret_cast<unsigned char*>(array) - sizeof(DescsHead));
}

// Frees the elements' copies and the block, and hands the entries back.
QxResult releaseEntries(DctObject* s, EntriesHead* head) {
  auto* elements = reinterpret_cast<PublicTranscription*>(head + 1);
  for (uint32_t i = 0; i < head->converted; ++i) dct::releaseElement(ooc::heapOf(s), &elements[i]);
  // Read out before the block that holds them is freed. The entries go back last, since elements
  // of types other than 4 point into them.
  EdctEntry* entries = head->entries;
  const uint32_t count = head->count;
  dct::release(ooc::heapOf(s), head);
  return edct_DctFreeEntries(s->dictionary, entries, count);
}

// DescsHead keeps no progress count, so the caller says how many descriptions own copies: the
// failing index during conversion, the full count on a normal free.
QxResult releaseDescs(DctObject* s, DescsHead* head, uint32_t converted) {
  auto* descs = reinterpret_cast<DctSubDctDesc*>(head + 1);
  for (uint32_t i = 0; i < converted; ++i) dct::releaseDesc(ooc::heapOf(s), &descs[i]);
  EdctSubDctInfo* infos = head->infos;
  const uint32_t count = head->count;
  dct::release(ooc::heapOf(s), head);
  return edct_DctFreeSubDctInfo(s->dictionary, infos, count);
}

// Counts without the NUL; callers add 1 where the terminator is stored too.
uint32_t units(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Calls visit with every key of the iterator, in its order.
template <class Visit>
QxResult eachKey(EdctHandle it, Visit visit) {
  // Starts wherever the iterator stands, so a second pass needs edct_IterReset first. Reaching the
  // end returns 0; an error from any step stops the walk.
  uint32_t end = 0;
  QxResult r;
  while ((r = edct_IterIsEnd(it, &end)) == 0 && !end) {
    const char16_t* key = nullptr;
    if ((r = edct_IterGetEntry(it, &key, nullptr, nullptr, nullptr)) != 0) return r;
    visit(key);
    if ((r = edct_IterNext(it)) != 0) return r;
  }
  return r;
}

}  // namespace

extern "C" {

QxResult DctObject_Lookup(void* object, const char16_t* key, const DctSubDctDesc* filter,
                          PublicTranscription** array, uint32_t* count) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodReadPtr(key, sizeof *key);
  if (r == 0 && filter) r = osspi_IsGoodReadPtr(filter, sizeof *filter);
  if (r == 0) r = osspi_IsGoodWritePtr(array, sizeof *array);
  if (r == 0) r = osspi_IsGoodWritePtr(count, sizeof *count);
  if (r != 0) return r;
  *array = nullptr;
  *count = 0;
  EdctSelector selector;
  char* language = nullptr;
  uint8_t model[kEdctModelBytes];
  // Returning at once leaks nothing, since toSelector leaves language null when it fails.
  if (filter && (r = dct::toSelector(ooc::heapOf(s), *filter, &language, model, &selector)) != 0) return r;
  EdctEntry* entries = nullptr;
  uint32_t found = 0;
  r = edct_DctLookup(s->dictionary, key, filter ? &selector : nullptr, &entries, &found);
  dct::release(ooc::heapOf(s), language);
  // An unknown key is a success: the caller sees the null array and zero count set above.
  if (dct::isNotFound(r)) return 0;
  if (r != 0) return r;
  // One block holds the header and the elements, so a single pointer is enough to free everything.
  // A successful answer with no entries still gets a block, which the caller has to hand back.
  auto* head = static_cast<EntriesHead*>(
      heap_Calloc(ooc::heapOf(s), 1, sizeof(EntriesHead) + size_t(found) * sizeof(PublicTranscription)));
  if (!head) {
    edct_DctFreeEntries(s->dictionary, entries, found);
    return dct::kOutOfMemory;
  }
  *head = EntriesHead{entries, found, 0};
  auto* elements = reinterpret_cast<PublicTranscription*>(head + 1);
  // The count moves on only after a conversion succeeds, and a failed one cleans up after itself.
  // If the second of three fails, converted is 1 and only the first element is released.
  for (; head->converted < found; ++head->converted) {
    r = dct::toElement(s, entries[head->converted], &elements[head->converted]);
    if (r != 0) {
      releaseEntries(s, head);
      return r;
    }
  }
  *array = elements;
  *count = found;
  return 0;
}

QxResult DctObject_FreeEntries(void* object, PublicTranscription* array) {
  // Null is what a lookup without a match gives, so it can be passed back without a special case.
  if (!array) return 0;
  return releaseEntries(self(object), headOf(array));
}

QxResult DctObject_GetInfo(void* object, void* buffer, uint32_t* size) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodWritePtr(size, sizeof *size);
  if (r != 0) return r;
  // The language text follows the DctInfo with its NUL: a three-letter code takes 2 * (3 + 1) = 8
  // bytes, no language takes none.
  const uint32_t text = s->language ? uint32_t(sizeof(char16_t)) * (units(s->language) + 1) : 0;
  const uint32_t needed = uint32_t(sizeof(DctInfo)) + text;
  // Saved before *size is overwritten with the need, which the caller learns also when the buffer
  // is missing or too small.
  const uint32_t given = *size;
  *size = needed;
  if (!buffer) return 0;
  if (given < needed) return dct::kTooSmall;
  if ((r = osspi_IsGoodWritePtr(buffer, needed)) != 0) return r;
  EdctHeader header{};
  if ((r = edct_DctGetHeader(s->dictionary, &header)) != 0) return r;
  auto* bytes = static_cast<unsigned char*>(buffer);
  // The language pointer leads into the caller's own buffer, so the block cannot be moved or
  // copied elsewhere and keep a valid pointer.
  const DctInfo info{s->language ? reinterpret_cast<const char16_t*>(bytes + sizeof(DctInfo)) : nullptr,
                     header.keyCount, header.valueCount};
  std::memcpy(bytes, &info, sizeof info);
  if (text) std::memcpy(bytes + sizeof(DctInfo), s->language, text);
  return edct_DctFreeHeader(s->dictionary, &header);
}

QxResult DctObject_GetKeys(void* object, void* buffer, uint32_t* count, uint32_t* size) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodWritePtr(count, sizeof *count);
  if (r == 0) r = osspi_IsGoodWritePtr(size, sizeof *size);
  if (r != 0) return r;
  EdctHandle it{};
  if ((r = edct_IterOpen(s->asr.resource, s->dictionary, &it)) != 0) return r;
  // Summed in 64 bits, because the total has to be compared with what the 32-bit *size can
  // express.
  uint64_t needed = 0;
  uint32_t keys = 0;
  // First pass: each key needs a pointer slot and its text with the NUL. No buffer is touched yet.
  r = eachKey(it, [&](const char16_t* key) {
    needed += sizeof(char16_t*) + sizeof(char16_t) * (units(key) + 1);
    ++keys;
  });
  if (r == 0 && needed > 0xFFFFFFFFu) r = dct::kTooSmall;
  const bool fits = buffer && *size >= needed;
  if (r == 0 && fits) r = osspi_IsGoodWritePtr(buffer, size_t(needed));
  // The counting pass left the iterator at its end; without the reset the second pass would visit
  // nothing.
  if (r == 0 && fits) r = edct_IterReset(it);
  if (r == 0 && fits) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Pointers grow from the front and texts from the back, meeting exactly. With 8-byte pointers,
    // keys of 1 and 3 units need 16 + 4 + 8 = 28 bytes: the first text lies at 24, the second at
    // 16, where the slots end.
    size_t textAt = size_t(needed), slot = 0;
    r = eachKey(it, [&](const char16_t* key) {
      const size_t text = sizeof(char16_t) * (units(key) + 1);
      textAt -= text;
      std::memcpy(bytes + textAt, key, text);
      const char16_t* at = reinterpret_cast<const char16_t*>(bytes + textAt);
      // Copied bytewise, so the caller's buffer needs no particular alignment.
      std::memcpy(bytes + slot, &at, sizeof at);
      slot += sizeof at;
    });
  }
  // Closed before any result is judged, so every path after the open gives the iterator back.
  const QxResult closed = edct_IterClose(it);
  if (r != 0) return r;
  *size = uint32_t(needed);
  // A buffer that is too small gets the needed size but no count; a null buffer gets both.
  if (buffer && !fits) return dct::kTooSmall;
  *count = keys;
  return closed;
}

QxResult DctObject_GetSubDctInfo(void* object, DctSubDctDesc** array, uint32_t* count) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodWritePtr(array, sizeof *array);
  if (r == 0) r = osspi_IsGoodWritePtr(count, sizeof *count);
  if (r != 0) return r;
  *array = nullptr;
  *count = 0;
  EdctSubDctInfo* infos = nullptr;
  uint32_t n = 0;
  if ((r = edct_DctGetSubDctInfo(s->dictionary, &infos, &n)) != 0) return r;
  auto* head =
      static_cast<DescsHead*>(heap_Calloc(ooc::heapOf(s), 1, sizeof(DescsHead) + size_t(n) * sizeof(DctSubDctDesc)));
  if (!head) {
    edct_DctFreeSubDctInfo(s->dictionary, infos, n);
    return dct::kOutOfMemory;
  }
  *head = DescsHead{infos, n};
  auto* descs = reinterpret_cast<DctSubDctDesc*>(head + 1);
  for (uint32_t i = 0; i < n; ++i) {
    if ((r = dct::toDesc(ooc::heapOf(s), infos[i], &descs[i])) != 0) {
      // toDesc has already cleaned up description i, so only the i before it are released,
      // together with the block and the service's infos.
      releaseDescs(s, head, i);
      return r;
    }
  }
  *array = descs;
  *count = n;
  return 0;
}

// The caller's count is ignored; the one stored in the header decides how much is released.
QxResult DctObject_FreeSubDctInfo(void* object, DctSubDctDesc* array, uint32_t) {
  if (!array) return 0;
  DescsHead* head = headOf(array);
  return releaseDescs(self(object), head, head->count);
}

}  // extern "C"
