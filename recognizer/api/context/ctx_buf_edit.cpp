// CtxBufObject: editing an editable buffer context. Every edit but removal
// builds a new image beside the current one; the context takes the new image, its tables
// and texts only when everything succeeded, so a failed edit leaves it as
// it was.
#include <cstring>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/context/trans_mgr.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_heap.h"

using ctxbuf::self;

namespace {

constexpr uint32_t kNoTranscriptionNumber = 0x1630, kUnknownSymbolNumber = 0x1492;
// The kind unit that starts a pronunciation string: 1 for speech units, 2
// for user-word data.
constexpr uint16_t kSpeechUnitString = 1, kUserWordString = 2;

bool skippable(QxResult r) {
  const uint32_t n = qx::resultNumber(r);
  return n == kNoTranscriptionNumber || n == kUnknownSymbolNumber;
}

// The lexicon the transcriptions are looked up in: the undecorated object's
// Lex interface (the one given when the object has none).
const void* undecorated(const void* lexicon) {
  if (!lexicon) return nullptr;
  void* object = ooc::interfaceObject<LexIface>(lexicon);
  void* inner = reinterpret_cast<void*>(ooc::reserved1(object));
  const void* iface = inner ? ooc::interfaceOf(inner, kLexInterfaceId) : nullptr;
  return iface ? iface : lexicon;
}

// A record's data as the 16-bit units of a pronunciation string after its
// kind unit.
uint32_t dataUnits(const void* data, uint32_t bytes) { return data ? bytes / 2 : 0; }

// One pronunciation string's source: its data and kind unit.
struct StringSource {
  const void* data;
  uint32_t bytes;
  uint16_t kind;
};

// The pronunciation strings of one entry, in one block: the item records,
// then their units.
struct Items {
  HeapHandle heap;  // the context's
  CtxItemRecord* records = nullptr;
  uint32_t count = 0;
  explicit Items(HeapHandle h) : heap(h) {}
  ~Items() { heap_Free(heap, records); }

  bool build(const StringSource* sources, uint32_t n) {
    uint64_t units = 0;
    for (uint32_t k = 0; k < n; ++k) units += dataUnits(sources[k].data, sources[k].bytes) + 1;
    const uint64_t total = n * sizeof(CtxItemRecord) + units * 2;
    if (total > 0x7FFFFFFFu) return false;
    records = static_cast<CtxItemRecord*>(heap_Alloc(heap, size_t(total ? total : 1)));
    if (!records) return false;
    auto* at = reinterpret_cast<uint16_t*>(records + n);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t u = dataUnits(sources[k].data, sources[k].bytes);
      records[k] = CtxItemRecord{2 * (u + 1), at};
      at[0] = sources[k].kind;
      if (u) std::memcpy(at + 1, sources[k].data, size_t(u) * 2);
      at += u + 1;
    }
    count = n;
    return true;
  }
};

// The strings described by source(k) for k below n.
template <class Source>
bool buildItems(uint32_t n, Source source, Items* items) {
  auto* sources = static_cast<StringSource*>(heap_Alloc(items->heap, size_t(n ? n : 1) * sizeof(StringSource)));
  if (!sources) return false;
  for (uint32_t k = 0; k < n; ++k) sources[k] = source(k);
  const bool built = items->build(sources, n);
  heap_Free(items->heap, sources);
  return built;
}

// The items of a collected entry.
bool itemsOf(const TransMgrEntry& e, Items* items) {
  const TransMgrLink* link = e.first;
  return buildItems(
      e.count,
      [&](uint32_t) {
        const TranscriptionRecord* r = link->record;
        link = link->next;
        return StringSource{r->data, trec::byteCount(r),
                            r->kind == kTrecUserWords ? kUserWordString : kSpeechUnitString};
      },
      items);
}

// A scratch context handle over the context's image, edited by `edit`
// (the engine's edits build their images anew and leave this one alone);
// on success *image is the edited image, now the caller's.
template <class Edit>
QxResult editCopy(CtxBufObject* s, Edit edit, void** image, uint32_t* size) {
  if (s->engineContext->inUse) return ctxbuf::engineFailure(kCtxEditInUse);
  CtxContextHandle* scratch = nullptr;
  uint32_t c = ctxdata_ContextCreate(ooc::heapOf(s), s->image, s->imageSize, nullptr, &scratch);
  if (c != kCtxOk) return ctxbuf::engineFailure(c);
  c = edit(scratch, size);
  if (c == kCtxOk && !scratch->ownsImage) c = kCtxBadImage;
  if (c == kCtxOk) {
    *image = scratch->image;
    scratch->ownsImage = 0;
  }
  ctxdata_ContextDestroy(scratch);
  return c == kCtxOk ? 0 : ctxbuf::engineFailure(c);
}

// Room for `extra` more elements in the tables the context has.
QxResult growTables(CtxBufObject* s, uint32_t extra) {
  const uint64_t n = uint64_t(s->entryCount) + extra;
  if (n > 0x3FFFFFFFu) return ctxbuf::kNoMemory;
  const HeapHandle heap = ooc::heapOf(s);
  if (s->texts) {
    void* grown = heap_Realloc(heap, s->texts, size_t(n) * sizeof *s->texts);
    if (!grown) return ctxbuf::kNoMemory;
    s->texts = static_cast<const char16_t**>(grown);
  }
  if (s->values) {
    void* grown = heap_Realloc(heap, s->values, size_t(n) * sizeof *s->values);
    if (!grown) return ctxbuf::kNoMemory;
    s->values = static_cast<uint32_t*>(grown);
  }
  return 0;
}

// The new image and its new entries' texts taken over together, the tables
// grown for them (textsOut receives the texts' copies); on failure the
// image is freed and the context is as it was.
QxResult takeOver(CtxBufObject* s, void* image, uint32_t size, const char16_t* const* texts, uint32_t count,
                  const char16_t** textsOut) {
  QxResult r = growTables(s, count);
  CtxContextHandle* handle = nullptr;
  if (r == 0) {
    const uint32_t c = ctxdata_ContextCreate(ooc::heapOf(s), image, size, nullptr, &handle);
    if (c != kCtxOk) r = ctxbuf::engineFailure(c);
  }
  if (r == 0 && s->texts && (r = ctxbuf::appendTexts(s, texts, count, textsOut)) != 0) ctxdata_ContextDestroy(handle);
  if (r != 0) {
    heap_Free(ooc::heapOf(s), image);
    return r;
  }
  ctxdata_ContextDestroy(s->engineContext);
  heap_Free(ooc::heapOf(s), s->image);
  s->engineContext = handle;
  s->image = image;
  s->imageSize = size;
  return 0;
}

// The entries of the lists, as AddEntries and AddEntriesSkipping see them.
struct ListView {
  const void* lists;
  uint32_t count;
  bool extended;
  uint16_t entryCount(uint32_t i) const {
    return extended ? static_cast<const CtxBufEntryListEx*>(lists)[i].count
                    : static_cast<const CtxBufEntryList*>(lists)[i].count;
  }
  const CtxBufEntry* entries(uint32_t i) const {
    return extended ? static_cast<const CtxBufEntryListEx*>(lists)[i].entries
                    : static_cast<const CtxBufEntryList*>(lists)[i].entries;
  }
  void setAdded(uint32_t i, uint32_t added) const {
    if (extended) static_cast<CtxBufEntryListEx*>(const_cast<void*>(lists))[i].added = added;
  }
};

// Steps 2 to 4 of adding, over a manager that holds the collected entries.
QxResult build(CtxBufObject* s, TransMgr* m, const CtxBufEntry* const* entries, const uint32_t* predecessors,
               uint32_t predecessorCount, const uint32_t* successors, uint32_t successorCount) {
  const uint32_t n = m->entryCount;
  if (n == 0) return 0;
  void* image = nullptr;
  uint32_t size = 0;
  QxResult r = editCopy(
      s,
      [&](CtxContextHandle* h, uint32_t* bytes) -> uint32_t {
        for (uint32_t i = 0; i < n; ++i) {
          Items items(ooc::heapOf(s));
          if (!itemsOf(m->entries[i], &items)) return kCtxOutOfMemory;
          void* out = nullptr;
          const uint32_t c = ctxdata_ContextAppendEntry(h, items.records, items.count, predecessors, predecessorCount,
                                                        successors, successorCount, &out, bytes);
          if (c != kCtxOk) return c;
        }
        return kCtxOk;
      },
      &image, &size);
  if (r != 0) return r;
  const HeapHandle heap = ooc::heapOf(s);
  auto* texts = static_cast<const char16_t**>(heap_Alloc(heap, size_t(n) * sizeof(char16_t*)));
  if (!texts) {
    heap_Free(heap, image);
    return ctxbuf::kNoMemory;
  }
  for (uint32_t i = 0; i < n; ++i) texts[i] = entries[i]->text;
  const uint32_t first = s->entryCount;
  // The texts come back as their copies in the pool.
  r = takeOver(s, image, size, texts, n, texts);
  for (uint32_t i = 0; r == 0 && s->texts && i < n; ++i) s->texts[first + i] = texts[i];
  heap_Free(heap, texts);
  if (r != 0) return r;
  for (uint32_t i = 0; s->values && i < n; ++i) s->values[first + i] = entries[i]->value;
  s->entryCount += n;
  if (m->userWords) s->engineDataDependent = 1;
  return 0;
}

QxResult add(void* object, const void* lexicon, const ListView& lists, const uint32_t* predecessors,
             uint32_t predecessorCount, const uint32_t* successors, uint32_t successorCount) {
  CtxBufObject* s = self(object);
  if (!s->editable) return ctxbuf::kReadOnly;
  if (lists.count && !lists.lists) return ctxbuf::kBadRecord;
  uint64_t total = 0;
  for (uint32_t i = 0; i < lists.count; ++i) {
    if (lists.entryCount(i) && !lists.entries(i)) return ctxbuf::kBadRecord;
    total += lists.entryCount(i);
  }
  if (total > 0x3FFFFFFFu) return ctxbuf::kNoMemory;
  const HeapHandle heap = ooc::heapOf(s);
  auto* entries = static_cast<const CtxBufEntry**>(heap_Alloc(heap, size_t(total ? total : 1) * sizeof(void*)));
  if (!entries) return ctxbuf::kNoMemory;
  TransMgr m;
  ooc::placeOn(&m, heap);
  QxResult r = TransMgr_Con(&m, undecorated(lexicon));
  for (uint32_t i = 0; r == 0 && i < lists.count; ++i) {
    const TransMgrMark mark = TransMgr_Mark(&m);
    for (uint32_t k = 0; r == 0 && k < lists.entryCount(i); ++k) {
      entries[m.entryCount] = &lists.entries(i)[k];
      r = TransMgr_Collect(&m, &lists.entries(i)[k]);
    }
    if (r != 0 && lists.extended && skippable(r)) {
      TransMgr_Rollback(&m, mark);
      r = 0;
      lists.setAdded(i, 0);
    } else if (r == 0) {
      lists.setAdded(i, 1);
    }
  }
  if (r == 0) r = build(s, &m, entries, predecessors, predecessorCount, successors, successorCount);
  TransMgr_Term(&m);
  heap_Free(heap, entries);
  return r;
}

}  // namespace

extern "C" {

QxResult CtxBufObject_AddEntries(void* object, const void* lexicon, const CtxBufEntryList* lists,
                                 uint32_t listCount, const uint32_t* predecessors, uint32_t predecessorCount,
                                 const uint32_t* successors, uint32_t successorCount) {
  return add(object, lexicon, ListView{lists, listCount, false}, predecessors, predecessorCount, successors,
             successorCount);
}

QxResult CtxBufObject_AddEntriesSkipping(void* object, const void* lexicon, CtxBufEntryListEx* lists,
                                         uint32_t listCount, const uint32_t* predecessors,
                                         uint32_t predecessorCount, const uint32_t* successors,
                                         uint32_t successorCount) {
  return add(object, lexicon, ListView{lists, listCount, true}, predecessors, predecessorCount, successors,
             successorCount);
}

QxResult CtxBufObject_AddEntry(void* object, const void* lexicon, const PublicTranscription* transcriptions,
                               uint32_t transcriptionCount, const char16_t* text, uint32_t value,
                               const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                               uint32_t successorCount, uint32_t* index) {
  if (transcriptionCount > UINT16_MAX) return ctxbuf::kBadRecord;
  const CtxBufEntry entry{value, text, uint16_t(transcriptionCount), transcriptions};
  const CtxBufEntryList list{1, &entry};
  const QxResult r = CtxBufObject_AddEntries(object, lexicon, &list, 1, predecessors, predecessorCount, successors,
                                             successorCount);
  if (r == 0 && index) *index = self(object)->entryCount - 1;
  return r;
}

QxResult CtxBufObject_InsertItems(void* object, const PublicTranscription* records, uint32_t count, uint32_t entry) {
  CtxBufObject* s = self(object);
  if (count == 0 || !records) return ctxbuf::kBadRecord;
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].type != kCtxBufUserWords || (records[i].size && !records[i].data)) return ctxbuf::kBadRecord;
  }
  if (!s->editable) return ctxbuf::kReadOnly;
  if (count > UINT16_MAX) return ctxbuf::kBadRecord;
  // The records become one new state's strings of user-word data.
  Items items(ooc::heapOf(s));
  const auto source = [&](uint32_t k) { return StringSource{records[k].data, records[k].size, kUserWordString}; };
  if (!buildItems(count, source, &items)) return ctxbuf::kNoMemory;
  void* image = nullptr;
  uint32_t size = 0;
  QxResult r = editCopy(
      s,
      [&](CtxContextHandle* h, uint32_t* bytes) {
        void* out = nullptr;
        return ctxdata_ContextInsertItems(h, items.records, items.count, entry, &out, bytes);
      },
      &image, &size);
  if (r != 0) return r;
  // The new state follows `entry`: its text (empty) and value (none) go in
  // the same place of the tables.
  const char16_t* empty = u"";
  const char16_t* text = nullptr;
  if ((r = takeOver(s, image, size, &empty, 1, &text)) != 0) return r;
  const uint32_t at = entry + 1, tail = s->entryCount - at;
  if (s->texts) {
    std::memmove(&s->texts[at + 1], &s->texts[at], tail * sizeof *s->texts);
    s->texts[at] = text;
  }
  if (s->values) {
    std::memmove(&s->values[at + 1], &s->values[at], tail * sizeof *s->values);
    s->values[at] = kCtxBufNoValue;
  }
  ++s->entryCount;
  s->engineDataDependent = 1;
  return 0;
}

QxResult CtxBufObject_RemoveEntry(void* object, uint32_t index) {
  CtxBufObject* s = self(object);
  if (!s->editable) return ctxbuf::kReadOnly;
  void* image = nullptr;
  uint32_t size = 0;
  const uint32_t c = ctxdata_ContextRemoveEntry(s->engineContext, index, &image, &size);
  if (c != kCtxOk) return ctxbuf::engineFailure(c);
  s->imageSize = size;
  if (s->texts) ctxbuf::removeText(s, index);
  if (s->values) std::memmove(&s->values[index], &s->values[index + 1], (s->entryCount - index - 1) * sizeof(uint32_t));
  --s->entryCount;
  return 0;
}

}  // extern "C"
