#pragma once
// The service's objects behind its handles (dictionary class and iterator;
// the dictionary itself is in edct_dictionary.h), the handle check every
// entry point starts with, and the scope that holds an object's section.
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "runtime/qx_section.h"

namespace edct {

struct ClassNode {
  EdctHandle dictionary;
  ClassNode* next;
};

struct DictionaryClass {
  ResourceRecord* record;
  ClassNode* first;
  SectionHandle section;
};

struct Iterator {
  ResourceRecord* record;
  SectionHandle section;
  Dictionary* dictionary;
  EdctEntry* entries;  // the current entry's results, once fetched
  uint32_t count;
  char16_t* key;
  bool keyOwned;
  bool fetched;
  bool newSub;
  Cursor cursor;
};

// The object behind a handle of the given kind, when the handle, the
// object's section and its resource record are all sound.
template <class T>
QxResult checkHandle(EdctHandle handle, uint32_t tag, T** out) {
  QxResult r = safeh_HandleCheck(handle, tag, sizeof(T));
  if (r != 0) return r;
  T* object = static_cast<T*>(handle.ptr);
  r = srvspi_SecValidate(object->section, tag);
  if (r != 0) return r;
  if ((object->record->magic & 0xFFFF) != qx::kResourceMagic) return kDeadRecord;
  *out = object;
  return 0;
}

class Held {
 public:
  explicit Held(const SectionHandle& s) : section_(s) { srvspi_SecLock(section_); }
  ~Held() { srvspi_SecUnlock(section_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SectionHandle section_;
};

inline EdctHandle nullHandle() { return EdctHandle{nullptr, 0}; }

}  // namespace edct
