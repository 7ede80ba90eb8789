// Loading, unloading and reloading dictionaries.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "recognizer/lexicon/dictionary/edct_memory_text.h"
#include "runtime/qx_heapstr.h"
#include "sapi/synthesizer/dcteg/dcteg_object.h"

namespace dcteg {

namespace {

// Only a leading byte order mark decides: FF FE gives little-endian UTF-16 and FE FF big-endian.
// Anything else, including data shorter than two bytes, is taken as UTF-8.
uint32_t textEncoding(const uint8_t* data, uint32_t size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return kEdctTextUtf16Le;
  if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return kEdctTextUtf16Be;
  return kEdctTextUtf8;
}

// Sets up the object's link to the dictionary service on first use; later calls find it in
// o->access. It is stored only once the interface has been obtained, so a failure leaves o->access
// null and the next load tries again.
QxResult access(Object* o) {
  if (o->access) return 0;
  auto* a = static_cast<EdctAccess*>(heap_Calloc(o->record->heap, 1, sizeof(EdctAccess)));
  if (!a) return qx::result(0x8500200A);
  a->resource = o->resource;
  QxResult r = edct_GetInterface(0, &a->edct);
  if (r != 0) {
    heap_Free(o->record->heap, a);
    return r;
  }
  o->access = a;
  return 0;
}

bool nameLoaded(const Object* o, const char* name) {
  for (const Node* n = o->list.head; n; n = n->next) {
    if (n->dictionary->name && std::strcmp(n->dictionary->name, name) == 0) return true;
  }
  return false;
}

}  // namespace

// kOctetMime counts as binary. It is also what a network fetch falls back to for a type it does
// not recognise, so such data is opened as a binary dictionary.
bool isBinary(const char* mime) {
  return mime && (std::strcmp(mime, kBinaryMime) == 0 || std::strcmp(mime, kOctetMime) == 0);
}
bool isText(const char* mime) { return mime && std::strcmp(mime, kTextMime) == 0; }

// Returns the component's own constant and not the argument: Dictionary::mimeType is a plain
// pointer that must stay valid after the caller's string is gone, and it is not freed with the
// record.
const char* canonicalMime(const char* mime) {
  if (!mime) return nullptr;
  if (std::strcmp(mime, kBinaryMime) == 0) return kBinaryMime;
  if (std::strcmp(mime, kOctetMime) == 0) return kOctetMime;
  if (std::strcmp(mime, kTextMime) == 0) return kTextMime;
  return nullptr;
}

// Into the dictionary service: the binary format copied into an editable
// dictionary, or the text format imported into an empty one. Every length
// is the data's own: the service reads nothing past it.
QxResult loadData(Object* o, Dictionary* d, const uint8_t* data, uint32_t size, bool borrowed, EdctHandle* out) {
  QxResult r = access(o);
  if (r != 0) return r;
  const EdctInterface* e = o->access->edct;
  *out = EdctHandle{};
  if (isBinary(d->mimeType)) {
    // The service descrambles scrambled data where it lies (also inside a
    // block): data the caller still owns is opened from a copy.
    if (borrowed) {
      void* copy = qx::heapMemDup(o->record->heap, data, size ? size : 1);
      if (!copy) return qx::result(0x8500200A);
      r = e->DctOpen(o->resource, copy, size, 0, nullptr, nullptr, out);
      heap_Free(o->record->heap, copy);
      return r;
    }
    return e->DctOpen(o->resource, const_cast<uint8_t*>(data), size, 0, nullptr, nullptr, out);
  }
  // Opening with null data gives the empty dictionary that the import then fills.
  if ((r = e->DctOpen(o->resource, nullptr, 0, 0, nullptr, nullptr, out)) != 0) return r;
  edct::MemoryText text{data, size, 0};
  r = e->DctImportText(*out, edct::readMemoryText, textEncoding(data, size), &text);
  if (r != 0) {
    // A failed import leaves an open dictionary behind. It is closed here and the handle reset,
    // because DctLoad passes &d->edct as out and releaseDictionary would otherwise close the same
    // handle again.
    e->DctClose(*out);
    *out = EdctHandle{};
  }
  return r;
}

// Also takes records that DctLoad could not finish, so the service handle and the information map
// are tested before they are given up. The record must not be in the list any more, since a node
// would keep pointing at freed memory.
void releaseDictionary(Object* o, Dictionary* d) {
  HeapHandle heap = o->record->heap;
  if (o->access && (isBinary(d->mimeType) || isText(d->mimeType)) && d->edct.ptr) o->access->edct->DctClose(d->edct);
  if (d->infoMap.ptr) {
    RegisteredObject* inet = nullptr;
    auto* registry = static_cast<ObjectRegistry*>(o->record->objectRegistry);
    if (registry && objc_GetObject(registry, "INET", &inet) == 0) {
      static_cast<const InetInterface*>(inet->interfaceTable)->MapDestroy(d->infoMap);
      objc_ReleaseObject(registry, "INET");
    }
  }
  heap_Free(heap, d->name);
  heap_Free(heap, d);
}

}  // namespace dcteg

using namespace dcteg;

extern "C" {

// A name takes precedence over memory data when the source has both. Errors are collected in r so
// that one exit frees the fetched buffer and the record; *out is written only on success.
QxResult dcteg_DctLoad(SafeHandle object, const DctegSource* source, SafeHandle* out) {
  if (!source || !out) return qx::result(0x85002007);
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  HeapHandle heap = o->record->heap;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint8_t* fetched = nullptr;
  auto* d = static_cast<Dictionary*>(heap_Calloc(heap, 1, sizeof(Dictionary)));
  if (!d) return qx::result(0x8500200A);
  if (source->name) {
    if (nameLoaded(o, source->name)) {
      heap_Free(heap, d);
      return qx::result(0x85002418);
    }
    r = fetch(o, d, source->name, source->mimeType, source->stream, &fetched, &size, &d->mimeType);
    data = fetched;
  } else if (source->data) {
    d->mimeType = canonicalMime(source->mimeType);
    if (!d->mimeType) r = qx::result(0x85002416);
    data = static_cast<const uint8_t*>(source->data);
    size = source->size;
  } else {
    r = qx::result(0x85002007);
  }
  if (r == 0 && !isBinary(d->mimeType) && !isText(d->mimeType)) r = qx::result(0x85002007);
  // Memory data still belongs to the caller and is passed as borrowed, while a fetched buffer is
  // this function's own and may be changed in place.
  if (r == 0) r = loadData(o, d, data, size, !source->name, &d->edct);
  if (r == 0) {
    d->name = qx::heapStrDup(heap, source->name ? source->name : kUnknownName);
    d->enabled = 1;
    // Listing is the last step that can fail, so on any error no node refers to the record and it
    // can be released directly.
    if (!d->name) r = qx::result(0x8500200A);
    else if (uint32_t code = listAppendLoaded(&o->list, d)) r = qx::result(0x85002000 | code);
  }
  heap_Free(heap, fetched);
  if (r != 0) {
    releaseDictionary(o, d);
    return r;
  }
  *out = SafeHandle{d, kDctegDictionaryTag};
  return 0;
}

QxResult dcteg_DctUnload(SafeHandle object, SafeHandle dictionary) {
  Object* o = nullptr;
  Dictionary* d = nullptr;
  QxResult r = checkBoth(object, dictionary, &o, &d);
  if (r != 0) return r;
  // Unlinking comes first: a dictionary missing from this object's list is refused and not freed.
  if (listRemove(&o->list, d) != 0) return qx::result(0x85002014);
  releaseDictionary(o, d);
  return 0;
}

// Fetches the named source again and swaps the contents inside the same record, so the caller's
// handle, the search position and the enabled state all stay valid. Dictionaries loaded from
// memory have no source to return to and are refused.
QxResult dcteg_DctReload(SafeHandle object, SafeHandle dictionary) {
  Object* o = nullptr;
  Dictionary* d = nullptr;
  QxResult r = checkBoth(object, dictionary, &o, &d);
  if (r != 0) return r;
  if (!listFind(&o->list, d)) return qx::result(0x85002014);
  if (std::strcmp(d->name, kUnknownName) == 0) return qx::result(0x85002415);
  uint8_t* data = nullptr;
  uint32_t size = 0;
  const char* format = d->mimeType;
  r = fetch(o, d, d->name, d->mimeType, SafeHandle{}, &data, &size, &format);
  if (r != 0) {
    heap_Free(o->record->heap, data);
    // Not modified since the last fetch: the dictionary stays as it is.
    return qx::resultNumber(r) == kInetNotModified ? 0 : r;
  }
  EdctHandle fresh{};
  const char* previous = d->mimeType;
  // loadData picks the binary or text path from d->mimeType, so the new format must be set before
  // the call and put back if it fails.
  d->mimeType = format;
  r = loadData(o, d, data, size, false, &fresh);
  heap_Free(o->record->heap, data);
  if (r != 0) {
    d->mimeType = previous;
    return r;
  }
  // The old contents are closed only after the new ones have opened, so a failed load leaves the
  // dictionary usable as before.
  if (d->edct.ptr) o->access->edct->DctClose(d->edct);
  d->edct = fresh;
  return 0;
}

}  // extern "C"
