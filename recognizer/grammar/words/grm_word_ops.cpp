// Word helpers that nothing in the library calls: freeing a free-standing
// word, taking one rule reference out of a rule, testing a word against a
// set of pronunciations or a list of {value, text} entries, the place of a
// pointer in an array, a 16-bit string as hexadecimal digits, and the
// placeholder operations.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_listing.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"

namespace {

// Only these two kinds count when a word's pronunciations are compared with a given set.
bool isModelRecord(const GrmPronRecord& r) { return r.kind == 2 || r.kind == 4; }

bool holds(const GrmPronRecord* records, uint32_t count, const GrmPronRecord& r) {
  for (uint32_t i = 0; i < count; ++i)
    if (grm::sameRecord(records[i], r)) return true;
  return false;
}

constexpr QxResult kPlaceholder = qx::result(0x80002001);

}  // namespace

extern "C" {

// The word is not taken out of any list, so one still in the vocabulary must not be passed. A null
// word is accepted and gives 0.
QxResult GrmFreeWord(GrmHandle* grammar, GrmWord* word) {
  if (!grammar) return grm::kGrmNullGrammar;
  grm::freeWord(grammar, word);
  return 0;
}

// The probe carries just the kind and the borrowed name. Unlike GrmRuleRemoveWord, this ignores
// the removed item afterwards: the rule it names is not freed here.
QxResult GrmRuleRemoveRuleRef(GrmHandle* grammar, GrmRule* rule, const char16_t* name) {
  GrmRule probe{};
  probe.kind = kGrmItemRule;
  probe.name = const_cast<char16_t*>(name);
  GrmItem* removed = nullptr;
  return GrmRuleRemoveItem(grammar, rule, reinterpret_cast<const GrmItem*>(&probe), &removed);
}

QxResult GrmWordHasPronunciations(const GrmWord* word, const GrmPronRecord* records, uint32_t count,
                                  uint32_t* flag) {
  if (!word) return grm::kGrmNullGrammar;
  bool same = true;
  // The word's records of other kinds are skipped in this direction, but a given record of another
  // kind fails the second loop. A word with A of kind 2 and B of kind 1 matches a given A alone,
  // yet not A and B together. Repeated records make no difference, and two empty sets match.
  for (uint32_t i = 0; i < word->recordCount && same; ++i)
    if (isModelRecord(word->records[i])) same = holds(records, count, word->records[i]);
  for (uint32_t i = 0; i < count && same; ++i)
    same = isModelRecord(records[i]) && holds(word->records, word->recordCount, records[i]);
  *flag = same;
  return 0;
}

QxResult GrmWordInEntries(const GrmWord* word, const GrmWordEntry* entries, uint32_t count, uint32_t* flag) {
  if (!word) return grm::kGrmNullGrammar;
  *flag = 0;
  // The loop ends at the first match, so a later entry cannot reset the flag.
  for (uint32_t i = 0; i < count && !*flag; ++i)
    *flag = entries[i].value == word->value && grm::wideEqual(entries[i].text, word->text);
  return 0;
}

// The first of several equal pointers wins; an empty array gives -1.
int32_t GrmIndexOfPointer(const void* const* array, uint32_t count, const void* pointer) {
  for (uint32_t i = 0; i < count; ++i)
    if (array[i] == pointer) return int32_t(i);
  return -1;
}

QxResult GrmWriteHex(const char16_t* text, char* buffer, uint32_t* size) {
  static const char kDigits[] = "0123456789ABCDEF";
  const size_t units = grm::wideLength(text);
  // Two units need 2 * 4 + 1 = 9 bytes, and an empty text needs 1 for the zero.
  const uint32_t needed = uint32_t(units * 4 + 1);
  // The caller's size is read before *size is overwritten, as both travel through the same
  // variable.
  const uint32_t given = *size;
  *size = needed;
  if (!buffer) return 0;
  if (given < needed) return grm::kGrmBufferTooSmall;
  // The shifts run 12, 8, 4, 0, so the highest digit comes first: the unit 0x0041 is written as
  // 0041 whatever the host's byte order.
  for (size_t i = 0; i < units; ++i)
    for (int d = 0; d < 4; ++d) buffer[4 * i + d] = kDigits[(text[i] >> (12 - 4 * d)) & 0xF];
  buffer[units * 4] = 0;
  return 0;
}

QxResult GrmPlaceholder1(void) { return kPlaceholder; }
QxResult GrmPlaceholder2(void) { return kPlaceholder; }
QxResult GrmPlaceholder3(void) { return kPlaceholder; }
QxResult GrmPlaceholder4(void) { return kPlaceholder; }
QxResult GrmPlaceholder5(void) { return kPlaceholder; }
QxResult GrmPlaceholder6(void) { return kPlaceholder; }
QxResult GrmPlaceholder7(void) { return kPlaceholder; }
QxResult GrmPlaceholder8(void) { return kPlaceholder; }
QxResult GrmPlaceholder9(void) { return kPlaceholder; }

}  // extern "C"
