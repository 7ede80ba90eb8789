#pragma once
// The dictionary service (EDCT): pronunciation dictionaries that map text
// keys (16-bit units) to typed values, grouped in sub-dictionaries of equal
// attributes. Dictionaries are opened from the binary format (copied into an
// editable dictionary, or read in place as a view), created empty, imported
// from and exported to the text format, saved in the binary format, looked
// up, edited and iterated, and grouped into classes searched first to last.
// The dictionary object of the recognizer library and the user-dictionary
// component of the text-to-speech server call it through edct_GetInterface.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

// A SafeHandle whose tag tells the kind of object.
typedef SafeHandle EdctHandle;

enum {
  kEdctDictionaryTag = 44892,
  kEdctClassTag = 56613,
  kEdctIteratorTag = 44893,
};

enum EdctContent {
  EDCT_CONTENT_BROAD_NARROWS = 0,
  EDCT_CONTENT_USERWORDS = 1,
  EDCT_CONTENT_ORTHOGRAPHIC = 2,
  EDCT_CONTENT_SPEECHUNITS = 3,
};

enum EdctRepresentation {
  EDCT_REPR_SZZ_STRING = 0,  // 8-bit strings each with its NUL, closed by an empty one
  EDCT_REPR_BINARY = 1,
  EDCT_REPR_SZ_STRING = 2,   // one UTF-8 string with its NUL
  EDCT_REPR_WSZ_STRING = 3,  // one string of 16-bit units with its 0 unit
};

// "Any" in selectors, "not set" in the POS attribute.
#define EDCT_INVALID_VALUE 0xFFFFFFFFu

enum { kEdctModelBytes = 128 };

// One value with its attributes; entries with equal first six fields share
// a sub-dictionary.
typedef struct EdctEntry {
  uint32_t content;
  uint32_t representation;
  uint32_t pos;
  const char* language;  // UTF-8 or null
  const uint8_t* model;  // 128 bytes or null
  const char* engine;    // UTF-8 or null
  const void* data;
  uint32_t size;  // bytes
} EdctEntry;

// The lookup filter; a null selector admits every sub-dictionary.
typedef struct EdctSelector {
  uint32_t content;  // or EDCT_INVALID_VALUE
  uint32_t pos;      // or EDCT_INVALID_VALUE
  const char* language;
  const uint8_t* model;
  const char* engine;
} EdctSelector;

typedef struct EdctSubDctInfo {
  uint32_t content;
  uint32_t pos;
  const char* language;
  const uint8_t* model;
  const char* engine;
} EdctSubDctInfo;

typedef struct EdctHeader {
  const char16_t* name;
  const char16_t* description;
  uint32_t scrambled;  // the data opened began with a scramble header
  uint32_t keyCount;
  uint32_t valueCount;
} EdctHeader;

// Change kinds of the change callback.
enum {
  kEdctChangeNewKey = 0,
  kEdctChangeDeleted = 1,
  kEdctChangeAdded = 2,
};

// Each callback answers 0 for success; the dictionary keeps the last value.
typedef uint32_t (*EdctChangeCallback)(EdctHandle dictionary, uint32_t kind, const char16_t* key,
                                       const EdctEntry* entry, void* context);
// Delivers up to *size bytes (always 1024 asked) and writes back how many; 0 ends the input.
typedef uint32_t (*EdctReadCallback)(void* context, void* buffer, uint32_t* size);
typedef uint32_t (*EdctWriteCallback)(void* context, const void* buffer, uint32_t size);

// Text encodings.
enum { kEdctTextUtf8 = 0, kEdctTextUtf16Le = 1, kEdctTextUtf16Be = 2 };

// Save flags.
enum : uint32_t {
  kEdctSaveOrderMask = 3,   // 0 host, 1 little-endian, 2 big-endian
  kEdctSaveWidthMask = 12,  // 0 host (16 bits), 4 16-bit units, 8 32-bit units
  kEdctSaveScrambled = 0x80000000u,
};

QxResult edct_ClassOpen(ResourceHandle resource, EdctHandle* out);
QxResult edct_ClassClose(EdctHandle cls);
QxResult edct_ClassAddDct(EdctHandle cls, EdctHandle dictionary, uint32_t first);
QxResult edct_ClassRemoveDct(EdctHandle cls, EdctHandle dictionary);
QxResult edct_ClassGetDcts(EdctHandle cls, EdctHandle* handles, uint32_t* count);
QxResult edct_ClassMoveDctToFront(EdctHandle cls, EdctHandle dictionary);
QxResult edct_ClassLookup(EdctHandle cls, const char16_t* key, const EdctSelector* selector, EdctEntry** entries,
                          uint32_t* count, EdctHandle* dictionary);
// `length` is the number of readable bytes at `data`; nothing past it is read
// or changed. Scrambled data is descrambled in place. Mode 1 reads the data in
// place (it must stay valid until the close); any other mode copies it into
// an editable dictionary. Without data: an empty editable dictionary.
QxResult edct_DctOpen(ResourceHandle resource, void* data, uint32_t length, uint32_t mode,
                      EdctChangeCallback callback, void* context, EdctHandle* out);
QxResult edct_DctClose(EdctHandle dictionary);
QxResult edct_DctAddEntries(EdctHandle dictionary, const char16_t* key, const EdctEntry* entries, uint32_t count);
QxResult edct_DctDeleteEntry(EdctHandle dictionary, const char16_t* key);
QxResult edct_DctLookup(EdctHandle dictionary, const char16_t* key, const EdctSelector* selector,
                        EdctEntry** entries, uint32_t* count);
QxResult edct_DctFreeEntries(EdctHandle dictionary, EdctEntry* entries, uint32_t count);
QxResult edct_DctGetHeader(EdctHandle dictionary, EdctHeader* out);
QxResult edct_DctFreeHeader(EdctHandle dictionary, EdctHeader* header);
QxResult edct_DctSetHeader(EdctHandle dictionary, const EdctHeader* header);
QxResult edct_DctImportText(EdctHandle dictionary, EdctReadCallback read, uint32_t encoding, void* context);
QxResult edct_DctExportText(EdctHandle dictionary, EdctWriteCallback write, uint32_t encoding, void* context);
// A null buffer only reports the size needed in *size.
QxResult edct_DctSaveBinary(EdctHandle dictionary, void* buffer, uint32_t* size, uint32_t flags);
QxResult edct_DctGetSubDctInfo(EdctHandle dictionary, EdctSubDctInfo** out, uint32_t* count);
QxResult edct_DctFreeSubDctInfo(EdctHandle dictionary, EdctSubDctInfo* info, uint32_t count);
QxResult edct_DctGetCallbackResult(EdctHandle dictionary, uint32_t* out);
QxResult edct_IterOpen(ResourceHandle resource, EdctHandle dictionary, EdctHandle* out);
QxResult edct_IterClose(EdctHandle iterator);
QxResult edct_IterIsEnd(EdctHandle iterator, uint32_t* atEnd);
QxResult edct_IterGetEntry(EdctHandle iterator, const char16_t** key, EdctEntry** entries, uint32_t* count,
                           uint32_t* newSubDictionary);
QxResult edct_IterNext(EdctHandle iterator);
QxResult edct_IterReset(EdctHandle iterator);
QxResult edct_GetInvalidValue(uint32_t* out);
QxResult edct_IsScrambled(const void* data, uint32_t* scrambled);

// The service's function table: four zero words, then the thirty functions
// in this order.
typedef struct EdctInterface {
  uint32_t reserved[4];
  QxResult (*ClassOpen)(ResourceHandle, EdctHandle*);
  QxResult (*ClassClose)(EdctHandle);
  QxResult (*ClassAddDct)(EdctHandle, EdctHandle, uint32_t);
  QxResult (*ClassRemoveDct)(EdctHandle, EdctHandle);
  QxResult (*ClassGetDcts)(EdctHandle, EdctHandle*, uint32_t*);
  QxResult (*ClassMoveDctToFront)(EdctHandle, EdctHandle);
  QxResult (*ClassLookup)(EdctHandle, const char16_t*, const EdctSelector*, EdctEntry**, uint32_t*, EdctHandle*);
  QxResult (*DctOpen)(ResourceHandle, void*, uint32_t, uint32_t, EdctChangeCallback, void*, EdctHandle*);
  QxResult (*DctClose)(EdctHandle);
  QxResult (*DctAddEntries)(EdctHandle, const char16_t*, const EdctEntry*, uint32_t);
  QxResult (*DctDeleteEntry)(EdctHandle, const char16_t*);
  QxResult (*DctLookup)(EdctHandle, const char16_t*, const EdctSelector*, EdctEntry**, uint32_t*);
  QxResult (*DctFreeEntries)(EdctHandle, EdctEntry*, uint32_t);
  QxResult (*DctGetHeader)(EdctHandle, EdctHeader*);
  QxResult (*DctFreeHeader)(EdctHandle, EdctHeader*);
  QxResult (*DctSetHeader)(EdctHandle, const EdctHeader*);
  QxResult (*DctImportText)(EdctHandle, EdctReadCallback, uint32_t, void*);
  QxResult (*DctExportText)(EdctHandle, EdctWriteCallback, uint32_t, void*);
  QxResult (*DctSaveBinary)(EdctHandle, void*, uint32_t*, uint32_t);
  QxResult (*DctGetSubDctInfo)(EdctHandle, EdctSubDctInfo**, uint32_t*);
  QxResult (*DctFreeSubDctInfo)(EdctHandle, EdctSubDctInfo*, uint32_t);
  QxResult (*DctGetCallbackResult)(EdctHandle, uint32_t*);
  QxResult (*IterOpen)(ResourceHandle, EdctHandle, EdctHandle*);
  QxResult (*IterClose)(EdctHandle);
  QxResult (*IterIsEnd)(EdctHandle, uint32_t*);
  QxResult (*IterGetEntry)(EdctHandle, const char16_t**, EdctEntry**, uint32_t*, uint32_t*);
  QxResult (*IterNext)(EdctHandle);
  QxResult (*IterReset)(EdctHandle);
  QxResult (*GetInvalidValue)(uint32_t*);
  QxResult (*IsScrambled)(const void*, uint32_t*);
} EdctInterface;

// Version 0 gives the table; any other 0x81e02001.
QxResult edct_GetInterface(uint32_t version, const EdctInterface** out);

}  // extern "C"
