// The dictionary object's conversions between public elements and the
// service's entries, filters and descriptions.
#include "recognizer/lexicon/dctobject/dct_convert.h"

#include <cstring>

#include "runtime/qx_heap.h"
#include "runtime/qx_utf8.h"

namespace dct {

namespace {

// A private copy of a model block with a closing NUL, or null for none.
bool modelCopy(HeapHandle heap, const uint8_t* block, const char** out) {
  *out = nullptr;
  // A missing block is a success with *out left null; false stands only for lack of memory.
  if (!block) return true;
  // A block may hold 128 name bytes with no NUL among them, since modelBlock accepts a name of
  // that length, so the copy takes one byte more for the terminator.
  auto* copy = static_cast<char*>(heap_Alloc(heap, kEdctModelBytes + 1));
  if (!copy) return false;
  std::memcpy(copy, block, kEdctModelBytes);
  copy[kEdctModelBytes] = 0;
  *out = copy;
  return true;
}

// Orthographic text as a private UTF-16 copy ending in its NUL: UTF-8
// converted, 16-bit units copied. Nothing past the value's size is read.
bool textCopy(HeapHandle heap, const EdctEntry& entry, const void** data, uint32_t* size) {
  if (entry.representation == EDCT_REPR_WSZ_STRING) {
    // The size is in bytes and is taken over as it stands, so the value has to bring its own NUL.
    // An empty value still asks for one byte.
    void* copy = heap_Alloc(heap, entry.size ? entry.size : 1);
    if (!copy) return false;
    if (entry.size) std::memcpy(copy, entry.data, entry.size);
    *data = copy;
    *size = entry.size;
    return true;
  }
  // The converters look for a NUL that the value need not have, so they work on a terminated copy:
  // a 5-byte value takes 6 bytes, the last one 0.
  auto* bounded = static_cast<char*>(heap_Alloc(heap, size_t(entry.size) + 1));
  if (!bounded) return false;
  if (entry.size) std::memcpy(bounded, entry.data, entry.size);
  bounded[entry.size] = 0;
  // Counted while the bounded copy still exists. toUtf16 sizes its buffer by the same count, so
  // the size reported below is that buffer's size in bytes.
  const uint32_t units = Utf8_Utf8NbrOfSymbols(bounded);
  char16_t* wide = nullptr;
  const bool ok = toUtf16(heap, bounded, &wide);
  release(heap, bounded);
  if (!ok) return false;
  *data = wide;
  *size = uint32_t(sizeof(char16_t)) * units;
  return true;
}

}  // namespace

// The representation is the one used for writing; toElement also reads EDCT_REPR_SZ_STRING as type
// 4. An unknown type, 0 included, leaves both outputs untouched.
QxResult serviceKind(uint32_t type, uint32_t* content, uint32_t* representation) {
  switch (type) {
    case 1: *content = EDCT_CONTENT_BROAD_NARROWS; *representation = EDCT_REPR_SZZ_STRING; return 0;
    case 2: *content = EDCT_CONTENT_USERWORDS; *representation = EDCT_REPR_BINARY; return 0;
    case 4: *content = EDCT_CONTENT_ORTHOGRAPHIC; *representation = EDCT_REPR_WSZ_STRING; return 0;
    case 8: *content = EDCT_CONTENT_SPEECHUNITS; *representation = EDCT_REPR_BINARY; return 0;
    default: return kBadType;
  }
}

// Goes by content alone. A new type has to be added here, in serviceKind and in toElement's chain
// together.
QxResult typeOfContent(uint32_t content, uint32_t* type) {
  switch (content) {
    case EDCT_CONTENT_BROAD_NARROWS: *type = 1; return 0;
    case EDCT_CONTENT_USERWORDS: *type = 2; return 0;
    case EDCT_CONTENT_ORTHOGRAPHIC: *type = 4; return 0;
    case EDCT_CONTENT_SPEECHUNITS: *type = 8; return 0;
    default: return kBadPair;
  }
}

bool toUtf8(HeapHandle heap, const char16_t* text, char** out) {
  *out = nullptr;
  if (!text) return true;
  auto* copy = static_cast<char*>(heap_Alloc(heap, utf8_16BitNbrOfUtf8Chars(text)));
  if (!copy) return false;
  utf8_16bitToUtf8(text, copy);
  *out = copy;
  return true;
}

bool toUtf16(HeapHandle heap, const char* text, char16_t** out) {
  *out = nullptr;
  if (!text) return true;
  // The symbol count is the whole buffer, with nothing added for the terminator, so it has to
  // include the NUL; toUtf8 relies on its own count in the same way.
  auto* copy = static_cast<char16_t*>(heap_Alloc(heap, sizeof(char16_t) * Utf8_Utf8NbrOfSymbols(text)));
  if (!copy) return false;
  utf8_Utf8To16bit(text, copy);
  *out = copy;
  return true;
}

// Ignoring null lets releaseElement and releaseDesc run on partly filled structures, and run
// twice, since they null what they free.
void release(HeapHandle heap, const void* block) {
  if (block) heap_Free(heap, const_cast<void*>(block));
}

QxResult modelBlock(const char* name, uint8_t* block) {
  // Zeroed first so that the bytes after a short name are defined: a 10-byte name leaves 118
  // zeros. A name of exactly 128 bytes fills the block without a NUL; 129 bytes are refused.
  std::memset(block, 0, kEdctModelBytes);
  const size_t n = std::strlen(name);
  if (n > kEdctModelBytes) return kInvalidArgument;
  std::memcpy(block, name, n);
  return 0;
}

QxResult toElement(const DctObject* s, const EdctEntry& entry, PublicTranscription* element) {
  const HeapHandle heap = ooc::heapOf(s);
  std::memset(element, 0, sizeof *element);
  uint32_t type = 0;
  const uint32_t c = entry.content, r = entry.representation;
  // Content and representation must fit as a pair. This is settled before anything is allocated,
  // so a refusal has nothing to undo.
  if (c == EDCT_CONTENT_BROAD_NARROWS && r == EDCT_REPR_SZZ_STRING) type = 1;
  else if (c == EDCT_CONTENT_USERWORDS && r == EDCT_REPR_BINARY) type = 2;
  else if (c == EDCT_CONTENT_ORTHOGRAPHIC && (r == EDCT_REPR_WSZ_STRING || r == EDCT_REPR_SZ_STRING)) type = 4;
  else if (c == EDCT_CONTENT_SPEECHUNITS && r == EDCT_REPR_BINARY) type = 8;
  else return kBadPair;
  // Takes at most three units and stops at the NUL; the memset above keeps the rest zero, also
  // when the object has no language.
  for (int i = 0; s->language && i < 3 && s->language[i]; ++i) element->language[i] = s->language[i];
  element->engineName = entry.engine;
  element->pos = int32_t(entry.pos);
  if (!modelCopy(heap, entry.model, &element->modelName)) return kOutOfMemory;
  if (type == 4) {
    if (!textCopy(heap, entry, &element->data, &element->size)) {
      // The type is still 0 here, so this frees the model copy and leaves data alone, which
      // textCopy has not set.
      releaseElement(heap, element);
      return kOutOfMemory;
    }
  } else {
    // Borrowed from the service's entry, as the engine name is, so the entry must stay alive as
    // long as the element is used.
    element->data = entry.data;
    element->size = entry.size;
  }
  // Set once data is in place, because type 4 tells releaseElement that data is a heap copy to
  // free.
  element->type = type;
  return 0;
}

void releaseElement(HeapHandle heap, PublicTranscription* element) {
  release(heap, element->modelName);
  if (element->type == 4) release(heap, element->data);
  element->modelName = nullptr;
  element->data = nullptr;
}

QxResult toEntry(HeapHandle heap, const PublicTranscription& element, char** language, uint8_t* model, EdctEntry* entry) {
  *language = nullptr;
  std::memset(entry, 0, sizeof *entry);
  QxResult r = serviceKind(element.type, &entry->content, &entry->representation);
  if (r == 0 && element.modelName) r = modelBlock(element.modelName, model);
  if (r != 0) return r;
  char16_t code[4] = {element.language[0], element.language[1], element.language[2], 0};
  // The last step that can fail, so after an error *language is null and the caller has nothing to
  // free. An empty code leaves the entry's language null.
  if (code[0] && !toUtf8(heap, code, language)) return kOutOfMemory;
  entry->pos = uint32_t(element.pos);
  entry->language = *language;
  // The entry only points at the caller's model block, the language copy and the element's data;
  // all three must outlive its use.
  entry->model = element.modelName ? model : nullptr;
  entry->engine = element.engineName;
  entry->data = element.data;
  entry->size = element.size;
  return 0;
}

QxResult toSelector(HeapHandle heap, const DctSubDctDesc& filter, char** language, uint8_t* model, EdctSelector* selector) {
  *language = nullptr;
  std::memset(selector, 0, sizeof *selector);
  uint32_t representation = 0;  // a filter selects by content alone
  QxResult r = serviceKind(filter.type, &selector->content, &representation);
  if (r == 0 && filter.modelName) r = modelBlock(filter.modelName, model);
  if (r != 0) return r;
  // Last of the failing steps, as in toEntry, so an error leaves no copy behind. A filter without
  // a language gives a null selector language.
  if (!toUtf8(heap, filter.language, language)) return kOutOfMemory;
  selector->pos = filter.pos;
  selector->language = *language;
  selector->model = filter.modelName ? model : nullptr;
  selector->engine = filter.engineName;
  return 0;
}

QxResult toDesc(HeapHandle heap, const EdctSubDctInfo& info, DctSubDctDesc* desc) {
  std::memset(desc, 0, sizeof *desc);
  QxResult r = typeOfContent(info.content, &desc->type);
  if (r != 0) return r;
  desc->engineName = info.engine;
  desc->pos = info.pos;
  char16_t* language = nullptr;
  if (!toUtf16(heap, info.language, &language)) return kOutOfMemory;
  desc->language = language;
  if (!modelCopy(heap, info.model, &desc->modelName)) {
    // Frees the language copy made just before, so a failed conversion owns nothing and callers
    // release only the descriptions that succeeded.
    releaseDesc(heap, desc);
    return kOutOfMemory;
  }
  return 0;
}

void releaseDesc(HeapHandle heap, DctSubDctDesc* desc) {
  release(heap, desc->language);
  release(heap, desc->modelName);
  desc->language = nullptr;
  desc->modelName = nullptr;
}

}  // namespace dct
