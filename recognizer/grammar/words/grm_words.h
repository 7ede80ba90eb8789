#pragma once
// The vocabulary of a grammar: word items in a sorted list, pronunciation
// entries in a second one, and the phonetic completion that fills in every
// word's pronunciations through the grammar's lexicon (the Lex interface of
// a lexicon object) and the entries. Lexicon requests carry tag 6.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmWordNoMemory = qx::result(0x8210a00a);
inline constexpr QxResult kGrmPronNoMemory = qx::result(0x8210e00a);
inline constexpr QxResult kGrmShrinkFailed = qx::result(0x8210200a);
inline constexpr QxResult kGrmWordNotFound = 0x8210b401;
inline constexpr QxResult kGrmPronRemoved = 0x8210b462;
inline constexpr QxResult kGrmNoPronunciation = 0x8210f40c;
inline constexpr QxResult kGrmInvalidPronunciation = 0x8210f457;

// Frees a word with its records and text.
void freeWord(GrmHandle* g, GrmWord* word);
// Frees a pronunciation record's data and clears it.
void clearRecord(GrmHandle* g, GrmPronRecord* record);
// The word's records meet a change: it is completed again by the next pass.
void pronunciationsChanged(GrmWord* word);
// Completes each record of kind 1 or 8 through the lexicon (kind mask 2,
// a kind-8 record first with mask 5); 0x8210f457 with its message unless
// the word then holds a record of kind 2 or 4.
QxResult completeRecords(GrmHandle* g, GrmWord* word);
// After a completion of the word: done, or pending again; a word whose
// pronunciations are invalid or unknown is not tried again until they change.
void noteCompletion(GrmWord* word, QxResult result);

}  // namespace grm

extern "C" {

typedef struct GrmWordEntry {
  uint32_t value;
  const char16_t* text;  // points into the buffer
} GrmWordEntry;

QxResult GrmAddWord(GrmHandle* grammar, const char16_t* text, const GrmPronRecord* records, uint32_t recordCount,
                    uint32_t flags, uint32_t value, GrmWord** word);
// Room for `count` more words in the word list with one growth, for a
// caller about to add many; 0x8210a00a when it cannot grow (unchanged).
QxResult GrmReserveWords(GrmHandle* grammar, uint32_t count);
QxResult GrmFindWords(GrmHandle* grammar, const char16_t* text, uint32_t value, const GrmPronRecord* records,
                      uint32_t recordCount, GrmWord*** array, uint32_t* count);
QxResult GrmGetWords(GrmHandle* grammar, void* buffer, uint32_t* size, uint32_t* count);
QxResult GrmDeleteWord(GrmHandle* grammar, const char16_t* text, uint32_t value);
QxResult GrmGetWordPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value, GrmPronRecord* buffer,
                                  uint32_t* count);
QxResult GrmClearWordPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value);
QxResult GrmAddWordPronunciation(GrmHandle* grammar, const char16_t* text, uint32_t value, void* queue);
uint32_t GrmGetVocabularyRevision(GrmHandle* grammar);
QxResult GrmCompletePhonetics(GrmHandle* grammar);
QxResult GrmReducePronunciations(GrmHandle* grammar);
QxResult GrmAddPronunciationEntry(GrmHandle* grammar, const char16_t* text, const GrmPronRecord* records,
                                  uint32_t recordCount, uint32_t flags, GrmWord** entry);

}  // extern "C"
