#pragma once
// The vocabulary of a grammar: word items in a sorted list, pronunciation
// entries in a second one, and the phonetic completion that fills in every
// word's pronunciations through the grammar's lexicon (the Lex interface of
// a lexicon object) and the entries. Lexicon requests carry tag 6.
#include <functional>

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
// After a completion of the word: done, or pending again.
void noteCompletion(GrmWord* word, QxResult result);
// Runs a completion step of the word; when it fails the word is put back as
// it was before (records, kinds and flags) and left pending, so the next
// completion starts it afresh.
QxResult completeAgainOnFailure(GrmHandle* g, GrmWord* word, const std::function<QxResult()>& step);
// The phonetic completion of every pending word, as GrmCompletePhonetics
// does it, except that a word that fails ends the call only when the rule
// carries it (in its body or an anonymous rule inside it); other words that
// fail stay pending and the words after them go on. No rule: no word ends
// the call but by running out of memory.
QxResult completeRuleWords(GrmHandle* g, const GrmRule* rule);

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
// Completes every pending word in vocabulary order until one fails; the
// failing word is left as it was, pending, and is completed again by the
// next completion.
QxResult GrmCompletePhonetics(GrmHandle* grammar);
QxResult GrmReducePronunciations(GrmHandle* grammar);
// A free-standing word (value 0xFFFFFFFF) for the text, completed through
// the pronunciation entries and the lexicon but kept out of the vocabulary;
// the caller gives it back with GrmFreeWord.
QxResult GrmTranscribeWord(GrmHandle* grammar, const char16_t* text, GrmWord** word);
QxResult GrmFreeWord(GrmHandle* grammar, GrmWord* word);
// Takes the rule's unlinked nodes over the word {text, value} out through
// GrmRuleRemoveItem (the record goes with the probe); the word leaves the
// vocabulary and is freed when its reference count reaches 0 and no
// network or context can carry it.
QxResult GrmRuleRemoveWord(GrmHandle* grammar, GrmRule* rule, const char16_t* text, uint32_t value,
                           const GrmPronRecord* record);
// Takes the rule's unlinked references to the named rule out through
// GrmRuleRemoveItem.
QxResult GrmRuleRemoveRuleRef(GrmHandle* grammar, GrmRule* rule, const char16_t* name);
// *flag: 1 when the word's records of kinds 2 and 4 are exactly the given
// set (kind, size and bytes), else 0.
QxResult GrmWordHasPronunciations(const GrmWord* word, const GrmPronRecord* records, uint32_t count,
                                  uint32_t* flag);
// *flag: 1 when an entry holds the word's value and text, else 0.
QxResult GrmWordInEntries(const GrmWord* word, const GrmWordEntry* entries, uint32_t count, uint32_t* flag);
// The pointer's place in the array, or -1.
int32_t GrmIndexOfPointer(const void* const* array, uint32_t count, const void* pointer);
// The text as four uppercase hexadecimal digits per 16-bit unit and a
// terminating zero; *size carries the buffer's bytes in and the bytes
// needed out; a null buffer asks for the size, a short one answers
// 0x8210a009 and is left as it was.
QxResult GrmWriteHex(const char16_t* text, char* buffer, uint32_t* size);
// Placeholders: each answers 0x80002001.
QxResult GrmPlaceholder1(void);
QxResult GrmPlaceholder2(void);
QxResult GrmPlaceholder3(void);
QxResult GrmPlaceholder4(void);
QxResult GrmPlaceholder5(void);
QxResult GrmPlaceholder6(void);
QxResult GrmPlaceholder7(void);
QxResult GrmPlaceholder8(void);
QxResult GrmPlaceholder9(void);
QxResult GrmAddPronunciationEntry(GrmHandle* grammar, const char16_t* text, const GrmPronRecord* records,
                                  uint32_t recordCount, uint32_t flags, GrmWord** entry);

}  // extern "C"
