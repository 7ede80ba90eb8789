// Extending and shrinking a modifiable rule through the parser, its content,
// and archiving the grammar.
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/words/grm_words.h"

namespace {

// The parser's addition, completed; taken back when the completion fails
// for any reason but memory.
QxResult extend(GrmHandle* g, void* parser, const char16_t* name, const GrmRule* rule, const void* buffer,
                uint32_t size) {
  // The parser object supplies the functions that read and change rule content; this code only
  // orders the calls and deals with their results.
  const GrmParserSlots& slots = grm::parserSlots(parser);
  const QxResult added = slots.AddToRule(parser, g, name, buffer, size, GrmReportMessage);
  // Nothing is undone here, since the completion has not started yet.
  if (grm::failed(added)) return added;
  // The addition fails, and is taken back, for the words of its rule only.
  const QxResult completed = grm::completeRuleWords(g, rule);
  if (grm::failed(completed)) {
    // The same name and buffer are passed again, so the parser removes just what it was given to
    // add. The caller still gets the completion's failure, not the removal's result. When memory
    // ran out, no removal is tried and the addition stays.
    if (!grm::outOfMemory(completed)) slots.RemoveFromRule(parser, g, name, buffer, size, GrmReportMessage);
    return completed;
  }
  if (g->options & kGrmRemovePronunciations) {
    const QxResult r = GrmReducePronunciations(g);
    // A failed reduction is returned, but the addition is not taken back for it.
    return grm::failed(r) ? r : completed;
  }
  // A nonzero code that is no failure also reaches the caller: the completion's goes first, and
  // the addition's is returned when the completion gave 0.
  return completed ? completed : added;
}

}  // namespace

extern "C" {

// Checks run in a fixed order: grammar, editability, rule, modifiable flag, parser. A null parser
// together with an unknown rule name therefore gives kGrmRuleNotFound.
QxResult GrmAddToRule(GrmHandle* grammar, void* parser, const void* lexicon, const char16_t* name,
                      const void* buffer, uint32_t size) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] {
    QxResult r = grm::editable(grammar);
    if (r != 0) return r;
    GrmRule* rule = nullptr;
    if (GrmFindRule(grammar, name, &rule) != 0) return grm::kGrmRuleNotFound;
    if (!(rule->flags & kGrmRuleModifiable)) return grm::kGrmNotModifiableRule;
    if (!parser) return grm::kGrmParseFailed;
    // Set only after every check has passed, so a refused call leaves the editing mark and the
    // lexicon as they were. The mark is cleared below whether extend succeeds or fails.
    grammar->editing = 1;
    // Stored before extend runs and left in place afterwards; it replaces the earlier lexicon even
    // when the new one is null.
    grammar->lexicon = lexicon;
    r = extend(grammar, parser, name, rule, buffer, size);
    grammar->editing = 0;
    return r;
  });
}

// Unlike GrmAddToRule, this reports a missing or unmodifiable rule as a message as well as a code,
// and it touches neither the editing mark nor the lexicon.
QxResult GrmRemoveFromRule(GrmHandle* grammar, void* parser, const char16_t* name, const void* buffer,
                           uint32_t size) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] {
    const QxResult r = grm::editable(grammar);
    if (r != 0) return r;
    GrmRule* rule = nullptr;
    if (GrmFindRule(grammar, name, &rule) != 0)
      return grm::after(GrmReportMessage(grammar, u"Rule is not found"), grm::kGrmRuleNotFound);
    if (!(rule->flags & kGrmRuleModifiable))
      return grm::after(GrmReportMessage(grammar, u"Rule is not modifiable"), grm::kGrmNotModifiableRule);
    if (!parser) return grm::kGrmParseFailed;
    return grm::parserSlots(parser).RemoveFromRule(parser, grammar, name, buffer, size, GrmReportMessage);
  });
}

QxResult GrmGetRuleContent(GrmHandle* grammar, void* parser, const char16_t* name, void* buffer, uint32_t* size,
                           uintptr_t word) {
  if (!grammar) return grm::kGrmNullGrammar;
  // Reading skips the editable check, so a grammar that refuses changes can still be asked for a
  // rule's content; the rule itself must be modifiable all the same.
  return grm::underSection(grammar, [&] {
    GrmRule* rule = nullptr;
    if (GrmFindRule(grammar, name, &rule) != 0)
      return grm::after(GrmReportMessage(grammar, u"The specified rule is not found."), grm::kGrmRuleNotFound);
    if (!(rule->flags & kGrmRuleModifiable))
      return grm::after(GrmReportMessage(grammar, u"The specified rule is not modifiable."),
                        grm::kGrmNotModifiableRule);
    if (!parser) return grm::kGrmParseFailed;
    return grm::parserSlots(parser).GetRuleContent(parser, grammar, name, buffer, size, word, GrmReportMessage);
  });
}

QxResult GrmArchive(GrmHandle* grammar, void* parser, void* buffer, uint32_t* size, uint32_t options) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(
      grammar,
      [&] {
        if (!parser) return grm::kGrmParseFailed;
        // Works on the whole grammar, so there is no rule to look up, and this parser call is the
        // one that gets no message callback.
        return grm::parserSlots(parser).Archive(parser, grammar, buffer, size, options);
      },
      true);
}

}  // extern "C"
