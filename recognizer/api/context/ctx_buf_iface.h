#pragma once
// CtxBuf (interface 8): the buffer context's own interface, through which a
// caller reads the context's entry tables, adds entries (a word: a text, a
// value and its transcriptions, each entry one state of the image between
// given predecessor and successor states), inserts user-word items,
// removes entries and copies the image, texts and values out. Every method
// takes the context object (the interface pointer less the offset word)
// first and answers a result word.
#include <cstdint>

#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

extern "C" {

// Public transcription types an entry may carry: 1 a phoneme string to look
// up through the lexicon, 2 user-word data and 8 speech units, both taken
// as they are.
enum CtxBufTranscriptionType : uint32_t {
  kCtxBufLookUp = 1,
  kCtxBufUserWords = 2,
  kCtxBufSpeechUnits = 8,
};

// One entry given to the adding methods. Without transcriptions the entry
// is looked up by its text.
typedef struct CtxBufEntry {
  uint32_t value;
  const char16_t* text;
  uint16_t transcriptionCount;
  const PublicTranscription* transcriptions;
} CtxBufEntry;

// The entries of one list, added together.
typedef struct CtxBufEntryList {
  uint16_t count;
  const CtxBufEntry* entries;
} CtxBufEntryList;

// The form AddEntriesSkipping takes: `added` is set to 1 when the list was
// added and to 0 when it was left out.
typedef struct CtxBufEntryListEx {
  uint16_t count;
  const CtxBufEntry* entries;
  uint32_t added;
} CtxBufEntryListEx;

// Predecessors and successors are ascending arrays of image state indices;
// a count of 0 stands for the image's start state (predecessors) or its end
// state (successors).
typedef struct CtxBufIface {
#if QX_EDITION_CE5
  uintptr_t offset;  // the CE 5 tables hold it first
#endif
  // The text table and the entry count (0 without a table).
  QxResult (*GetTexts)(void* context, const char16_t* const** texts, uint32_t* count);
  // The value table and the entry count (0 without a table).
  QxResult (*GetValues)(void* context, const uint32_t** values, uint32_t* count);
  // One entry; *index receives its index (the entry count less one).
  QxResult (*AddEntry)(void* context, const void* lexicon, const PublicTranscription* transcriptions,
                       uint32_t transcriptionCount, const char16_t* text, uint32_t value,
                       const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                       uint32_t successorCount, uint32_t* index);
  // A new state after the entry `entry`, linked as that entry is, holding
  // the records' user-word data (every record of public type 2).
  QxResult (*InsertItems)(void* context, const PublicTranscription* records, uint32_t count, uint32_t entry);
  QxResult (*RemoveEntry)(void* context, uint32_t index);
  // Every entry of every list; one that cannot be transcribed fails the call.
  QxResult (*AddEntries)(void* context, const void* lexicon, const CtxBufEntryList* lists, uint32_t listCount,
                         const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                         uint32_t successorCount);
  // The image (in the given byte order), the texts (character width 2 or 4
  // with platform code 1, UTF-8 with any other) and the values, each with
  // its two-call size protocol; a null size pointer leaves that part out.
  QxResult (*GetImage)(void* context, void* image, uint32_t* imageSize, void* texts, uint32_t* textSize,
                       void* values, uint32_t* valueSize, uint32_t byteOrder, uint32_t charWidth, uint32_t platform);
  // The lists of which every entry has a transcription; the others are left out.
  QxResult (*AddEntriesSkipping)(void* context, const void* lexicon, CtxBufEntryListEx* lists, uint32_t listCount,
                                 const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                                 uint32_t successorCount);
  // Two methods that answer 1 and do nothing; the second takes the
  // arguments of AddEntries.
  QxResult (*Reserved8)(void* context);
  QxResult (*Reserved9)(void* context, const void* lexicon, const CtxBufEntryList* lists, uint32_t listCount,
                        const uint32_t* predecessors, uint32_t predecessorCount, const uint32_t* successors,
                        uint32_t successorCount);
#if !QX_EDITION_CE5
  uintptr_t offset;
#endif
} CtxBufIface;

}  // extern "C"
