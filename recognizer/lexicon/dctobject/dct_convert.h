#pragma once
// The dictionary object's inner helpers: its result words, the pairing of
// public types with the service's content and representation, texts moved
// between UTF-16 and UTF-8 on the shared heap, and the element, filter and
// description conversions. Everything allocated here lives on the heap
// given (the dictionary object's) and is released by the matching release
// function on the same heap.
#include "recognizer/lexicon/dctobject/dct_object.h"
#include <bit>

#include "runtime/qx_edition.h"

namespace dct {

inline constexpr QxResult kBadSize = qx::result(0x80002007);
inline constexpr QxResult kBadPair = qx::result(0x85F02000);
inline constexpr QxResult kInvalidArgument = qx::result(0x85F02007);  // text-save flags, model names
inline constexpr QxResult kTooSmall = qx::result(0x85F02009);
inline constexpr QxResult kOutOfMemory = qx::result(0x85F0200A);
inline constexpr QxResult kLanguageMismatch = qx::result(0x85F02401);
inline constexpr QxResult kBadType = qx::result(0x85F02402);
inline constexpr QxResult kNeedsBinaryData = qx::result(0x85F02403);
inline constexpr QxResult kNoLanguage = qx::result(0x85F0240F);

// The service's "key not found", which lookups answer as no entries.
inline bool isNotFound(QxResult r) { return (r & 0x80000000u) && qx::resultNumber(r) == 0x404; }

// The text encoding of UTF-16 in the host's byte order.
inline constexpr uint32_t kHostUtf16 =
    std::endian::native == std::endian::little ? uint32_t(kEdctTextUtf16Le) : uint32_t(kEdctTextUtf16Be);

inline DctObject* self(void* object) { return static_cast<DctObject*>(object); }

// Public type -> content and the representation written; 0x85F02402 otherwise.
QxResult serviceKind(uint32_t type, uint32_t* content, uint32_t* representation);
// Content -> public type for descriptions; 0x85F02000 otherwise.
QxResult typeOfContent(uint32_t content, uint32_t* type);

// Heap copies in the other width (null for null); false when out of memory.
bool toUtf8(HeapHandle heap, const char16_t* text, char** out);
bool toUtf16(HeapHandle heap, const char* text, char16_t** out);
void release(HeapHandle heap, const void* block);

// A 128-byte zero-filled model block holding the name; a name that does not
// fit the block is refused with 0x85F02007.
QxResult modelBlock(const char* name, uint8_t* block);

// A service entry as an element: the object's language, a private model
// copy (129 bytes), orthographic text in a private UTF-16 copy, other data
// shown in place. releaseElement frees what the element owns.
QxResult toElement(const DctObject* s, const EdctEntry& entry, PublicTranscription* element);
void releaseElement(HeapHandle heap, PublicTranscription* element);

// An element or a filter in the service's terms. The UTF-8 language is a
// heap copy for the caller to release; the model block is the caller's.
QxResult toEntry(HeapHandle heap, const PublicTranscription& element, char** language, uint8_t* model, EdctEntry* entry);
QxResult toSelector(HeapHandle heap, const DctSubDctDesc& filter, char** language, uint8_t* model, EdctSelector* selector);

// The service's description as a public one: type, UTF-16 language copy,
// 129-byte model copy, engine in place. releaseDesc frees the copies.
QxResult toDesc(HeapHandle heap, const EdctSubDctInfo& info, DctSubDctDesc* desc);
void releaseDesc(HeapHandle heap, DctSubDctDesc* desc);

}  // namespace dct
