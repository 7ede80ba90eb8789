#pragma once
// dcteg's records and the steps its entry points share.
#include "recognizer/lexicon/dictionary/edct.h"
#include "runtime/qx_objc.h"
#include "sapi/synthesizer/core/core_components.h"
#include "sapi/synthesizer/dcteg/dcteg.h"
#include "sapi/synthesizer/xcoder/xcoder.h"

namespace dcteg {

struct Class {
  BrokerObject* broker;
  HeapHandle heap;
  const XcoderInterface* xcoder;
};

struct Dictionary {
  char* name;            // the source name, or "Unknown" for memory data
  const char* mimeType;  // one of the three mime texts
  uint32_t enabled;
  EdctHandle edct;
  uint32_t reserved;
  SafeHandle infoMap;  // the network object's information map, or null
};

struct Node {
  uint32_t position;  // 0xFFFFFFFF: none
  Dictionary* dictionary;
  Node* next;
};

struct List {
  HeapHandle heap;
  Node* head;
  Node* tail;
};

struct EdctAccess {
  ResourceHandle resource;
  const EdctInterface* edct;
};

struct Object {
  Class* cls;
  ResourceHandle resource;
  List list;
  EdctAccess* access;
  DctegLookupCallback callback;
  void* callbackUser;
  SafeHandle engineToUcs;
  SafeHandle ucsToEngine;
  // Not in the record's published order: where the object lives.
  ResourceRecord* record;
};

inline constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// List codes, combined with 0x85002000 by the callers.
inline constexpr uint32_t kListNotListed = 20;
inline constexpr uint32_t kListPositionUsed = 1049;
inline constexpr uint32_t kListRefused = 24;
inline constexpr uint32_t kListNoMemory = 10;

QxResult checkObject(SafeHandle handle, Object** out);
QxResult checkDictionary(SafeHandle handle, Dictionary** out);
// Both handles of an operation on one of the object's dictionaries.
QxResult checkBoth(SafeHandle object, SafeHandle dictionary, Object** o, Dictionary** d);

// List operations: 0 or a list code.
uint32_t listAppendLoaded(List* list, Dictionary* d);
uint32_t listRemove(List* list, Dictionary* d);
Node* listFind(const List* list, const Dictionary* d);
uint32_t listMoveTo(List* list, Dictionary* d, uint32_t position);
uint32_t listInsertAt(List* list, Dictionary* d, uint32_t position);
void listFree(List* list);

// Loading and releasing dictionary records.
// `borrowed`: the data is the caller's, never written to.
QxResult loadData(Object* o, Dictionary* d, const uint8_t* data, uint32_t size, bool borrowed, EdctHandle* out);
QxResult fetch(Object* o, Dictionary* d, const char* name, const char* mimeType, SafeHandle stream,
               uint8_t** data, uint32_t* size, const char** format);
void releaseDictionary(Object* o, Dictionary* d);

bool isBinary(const char* mime);
bool isText(const char* mime);
// The component's own text for one of the three mime types, or null.
const char* canonicalMime(const char* mime);

inline constexpr char kUnknownName[] = "Unknown";

}  // namespace dcteg
