#pragma once
// The inside of a dictionary of the service: the header, the list of
// sub-dictionaries (editable ones over an ordered index, or view records over
// binary data read in place), and the internal operations the entry points
// call under the dictionary's lock.
#include <cstdint>

#include "recognizer/lexicon/dictionary/edct.h"
#include "recognizer/lexicon/dictionary/edct_index.h"
#include "runtime/qx_section.h"

namespace edct {

inline constexpr uint32_t kNodeStep = 10000;
inline constexpr uint32_t kRecordStep = 50000;

// An editable sub-dictionary.
struct SubDictionary {
  uint32_t keyCount;
  uint32_t valueCount;
  uint32_t content;
  uint32_t representation;
  uint32_t pos;
  char* language;  // heap copies, or null
  uint8_t* model;  // 128 bytes and a NUL
  char* engine;
  Index index;
  SubDictionary* next;
};

// A sub-dictionary of a view: where its parts lie in the caller's data,
// every one checked to lie inside the sub-dictionary when the view was built.
struct ViewSub {
  const uint8_t* header;
  const char* language;
  const uint8_t* model;
  const char* engine;
  const uint8_t* keyOffsets;    // k + 1 words
  const uint8_t* keyArea;
  const uint8_t* valueOffsets;  // k + 1 signed words
  const uint8_t* dataArea;
  uint32_t keyCount;
  uint32_t keyAreaSize;
  uint32_t dataAreaSize;
  uint32_t content;
  uint32_t representation;
  uint32_t pos;
  bool utf8Keys;
  ViewSub* next;
};

struct Dictionary {
  char16_t* name;
  char16_t* description;
  uint32_t keyCount;
  uint32_t valueCount;
  uint32_t mode;  // 1 read-only view, 0 editable
  ResourceHandle resource;
  ResourceRecord* record;
  int32_t classCount;
  uint32_t iteratorCount;
  uint32_t scrambled;
  SectionHandle section;
  uint32_t callbackResult;
  void* firstSub;  // SubDictionary* when editable, ViewSub* for a view
  EdctChangeCallback callback;
  void* context;
};

inline bool isView(const Dictionary* d) { return d->mode == 1; }
inline SubDictionary* firstEditable(const Dictionary* d) { return static_cast<SubDictionary*>(d->firstSub); }
inline ViewSub* firstView(const Dictionary* d) { return static_cast<ViewSub*>(d->firstSub); }

// Both forms are zeroed records on the record's heap.
Dictionary* dictCreate(ResourceRecord* record, uint32_t mode);
void dictFree(Dictionary* d);

// Editable form.
QxResult dictAddEntry(Dictionary* d, const char16_t* key, const EdctEntry& entry, uint32_t* changeKind);
QxResult dictDeleteKey(Dictionary* d, const char16_t* key);
QxResult dictSetTexts(Dictionary* d, const char16_t* name, const char16_t* description);

QxResult dictLookup(Dictionary* d, const char16_t* key, const EdctSelector* selector, EdctEntry** out,
                    uint32_t* count);
void dictFreeEntries(const Dictionary* d, EdctEntry* entries, uint32_t count);
QxResult dictSubInfo(const Dictionary* d, EdctSubDctInfo** out, uint32_t* count);

// One editable value as an EdctEntry with its own copies (the strings in one
// block, the value in another); freed by freeEntryCopies.
bool copyEntry(HeapHandle heap, const SubDictionary* s, const RecordView& v, EdctEntry* out);
void freeEntryCopies(HeapHandle heap, EdctEntry* e);
// The entries of view key i (pointing into the data), appended to `out`.
template <class T> struct Buffer;
QxResult viewEntries(const ViewSub* s, uint32_t i, Buffer<EdctEntry>* out);
// Key i of a view sub-dictionary as stored (UTF-8 or 16-bit units).
const uint8_t* viewKey(const ViewSub* s, uint32_t i, uint32_t* bytes);

// A heap copy of a 16-bit text, or null when out of memory.
char16_t* dupWide(HeapHandle heap, const char16_t* text);

// The iteration cursor.
struct Cursor {
  Dictionary* dictionary;
  void* sub;       // SubDictionary* or ViewSub*; null at the end
  uint32_t keyAt;  // view: the current key's number
  Walk walk;       // editable: the walk over the current sub-dictionary
  bool atEnd;
  bool newSub;
};

void cursorStart(Cursor* c, Dictionary* d);
// The current entry; key, entries or both may be left out (null).
QxResult cursorFetch(Cursor* c, char16_t** key, bool* keyOwned, EdctEntry** entries, uint32_t* count);
void cursorAdvance(Cursor* c);

// Binary data (the bytes after any scramble header).
QxResult binaryRead(Dictionary* d, const uint8_t* data, uint32_t length);
QxResult viewBuild(Dictionary* d, const uint8_t* data, uint32_t length);
QxResult binarySave(const Dictionary* d, void* buffer, uint32_t* size, uint32_t flags);

// Text format.
QxResult textImport(Dictionary* d, EdctHandle handle, EdctReadCallback read, uint32_t encoding, void* context);
QxResult textExport(Dictionary* d, EdctWriteCallback write, uint32_t encoding, void* context);

// Adds one entry with the checks and the change callback of the add entry
// point (the caller holds the lock).
QxResult addChecked(Dictionary* d, EdctHandle handle, const char16_t* key, const EdctEntry& entry);

}  // namespace edct
