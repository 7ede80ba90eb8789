// DctObject's DctEdit interface: saving as binary or text, adding and
// deleting entries, and merging another dictionary object.
#include <cstring>

#include "recognizer/lexicon/dctobject/dct_convert.h"
#include "runtime/qx_osspi_ptr.h"

using dct::self;

namespace {

// The text exporter's pieces into the caller's buffer; once a piece does
// not fit, the buffer is dropped and the rest only counted.
struct TextSink {
  unsigned char* buffer;  // null: counting only
  // Starts at 0 when only counting, so that the pieces add up to the whole length.
  uint32_t size;          // the buffer's size, then the whole text's
  uint32_t used;
  bool overflowed;
};

uint32_t writeText(void* context, const void* piece, uint32_t n) {
  auto* sink = static_cast<TextSink*>(context);
  // While there is a buffer, used never exceeds size, so the subtraction cannot wrap.
  if (sink->buffer && sink->size - sink->used >= n) {
    std::memcpy(sink->buffer + sink->used, piece, n);
    sink->used += n;
    return 0;
  }
  if (sink->buffer) {
    sink->buffer = nullptr;
    sink->overflowed = true;
    // Counting restarts from the bytes already stored. With a 10-byte buffer and pieces of 6, 6
    // and 3, the second does not fit in the remaining 4: size becomes 6, then 12, then 15.
    sink->size = sink->used;
  }
  sink->size += n;
  // Success even after an overflow, so that the exporter goes on and the full size becomes known.
  return 0;
}

QxResult saveText(DctObject* s, uint32_t flags, void* buffer, uint32_t* size) {
  // Text takes no flags; DctObject_Save passes them on to the service for binary only.
  if (flags != 0) return dct::kInvalidArgument;
  TextSink sink{static_cast<unsigned char*>(buffer), buffer ? *size : 0, 0, false};
  QxResult r = buffer ? osspi_IsGoodWritePtr(buffer, *size) : 0;
  if (r == 0) r = edct_DctExportText(s->dictionary, writeText, dct::kHostUtf16, &sink);
  if (r != 0) return r;
  // Written when counting or when the buffer was too small; a text that fits leaves the caller's
  // value as it was.
  if (!buffer || sink.overflowed) *size = sink.size;
  return sink.overflowed ? dct::kTooSmall : 0;
}

// The element's language (at most three characters) against the object's.
bool languageMatches(const DctObject* s, const PublicTranscription& element) {
  // The element's code may use all three units with no NUL, so it is compared through a terminated
  // copy.
  const char16_t code[4] = {element.language[0], element.language[1], element.language[2], 0};
  return dct::sameText(s->language, code);
}

}  // namespace

extern "C" {

QxResult DctObject_Save(void* object, uint32_t text, uint32_t flags, void* buffer, uint32_t* size) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodWritePtr(size, sizeof *size);
  if (r != 0) return r;
  if (text) return saveText(s, flags, buffer, size);
  if (buffer && (r = osspi_IsGoodWritePtr(buffer, *size)) != 0) return r;
  return edct_DctSaveBinary(s->dictionary, buffer, size, flags);
}

QxResult DctObject_AddEntry(void* object, const char16_t* key, const PublicTranscription* element) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodReadPtr(key, sizeof *key);
  if (r == 0) r = osspi_IsGoodReadPtr(element, sizeof *element);
  // The data pointer is checked only for a nonzero size, so an empty element may carry any
  // pointer.
  if (r == 0 && element->size) r = osspi_IsGoodReadPtr(element->data, element->size);
  if (r != 0) return r;
  if (!languageMatches(s, *element)) return dct::kLanguageMismatch;
  char* language = nullptr;
  uint8_t model[kEdctModelBytes];
  EdctEntry entry;
  r = dct::toEntry(ooc::heapOf(s), *element, &language, model, &entry);
  if (r == 0) r = edct_DctAddEntries(s->dictionary, key, &entry, 1);
  // Reached after a failed conversion too; language is then null and release ignores it.
  dct::release(ooc::heapOf(s), language);
  return r;
}

QxResult DctObject_DeleteEntry(void* object, const char16_t* key) {
  QxResult r = osspi_IsGoodReadPtr(key, sizeof *key);
  if (r == 0) r = edct_DctDeleteEntry(self(object)->dictionary, key);
  // Only a result with the top bit set is a failure; other nonzero results are answered as 0.
  return (r & 0x80000000u) ? r : 0;
}

QxResult DctObject_Merge(void* object, void* other) {
  DctObject* s = self(object);
  QxResult r = osspi_IsGoodReadPtr(other, sizeof(DctObject));
  if (r != 0) return r;
  auto* source = reinterpret_cast<DctObject*>(ooc::reserved1(other));
  // The second test makes a missing language on just one side a mismatch, whatever sameText says
  // of null.
  if (!dct::sameText(s->language, source->language) || !s->language != !source->language) {
    r = dct::kLanguageMismatch;
  } else {
    EdctHandle it{};
    r = edct_IterOpen(source->asr.resource, source->dictionary, &it);
    uint32_t end = 0;
    while (r == 0 && (r = edct_IterIsEnd(it, &end)) == 0 && !end) {
      const char16_t* key = nullptr;
      EdctEntry* entries = nullptr;
      uint32_t count = 0;
      r = edct_IterGetEntry(it, &key, &entries, &count, nullptr);
      // Entries go over key by key with no rollback: a failure on the third key leaves the first
      // two merged.
      if (r == 0) r = edct_DctAddEntries(s->dictionary, key, entries, count);
      if (r == 0) r = edct_IterNext(it);
    }
    // The iterator is closed on failure as well, and an earlier error takes precedence over the
    // one from closing.
    if (it.ptr) {
      const QxResult closed = edct_IterClose(it);
      if (r == 0) r = closed;
    }
  }
  // Both the mismatch and the merge path come through here, pairing this call with reserved1
  // above. Keep early returns out of the stretch between them.
  ooc::reserved2(other);
  return r;
}

}  // extern "C"
