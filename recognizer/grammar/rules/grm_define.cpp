// Defining a rule: an import rule by name, or a body through the parser,
// followed by the phonetic completion of the words it brought in.
#include "platform/plat_wideformat.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/words/grm_words.h"

namespace {

// "%s" twice, both the rule's name.
QxResult reportTwice(GrmHandle* g, const char16_t* format, const char16_t* name) {
  return grm::reportText(g, plat::formatWide(format, name, name), grm::kGrmNoMemory);
}

// A nonzero return means the definition must stop. A completion result that is not a failure goes
// out through phoneticWarning instead, so the caller can carry on and hand it back at the end.
QxResult defineBody(GrmHandle* g, void* parser, const void* lexicon, const char16_t* name, const void* buffer,
                    uint32_t size, QxResult* phoneticWarning) {
  g->lexicon = lexicon;
  if (!parser) return grm::kGrmParseFailed;
  QxResult r = grm::parserSlots(parser).DefineRule(parser, g, name, buffer, size, GrmReportMessage);
  // Running out of memory keeps its own code, while every other parser failure is folded into
  // kGrmParseFailed.
  if (grm::outOfMemory(r)) return r;
  if (grm::failed(r)) return grm::kGrmParseFailed;
  // The definition fails for the words of its own rule only.
  GrmRule* rule = nullptr;
  GrmFindRule(g, name, &rule);
  r = grm::completeRuleWords(g, rule);
  if (grm::failed(r)) return r;
  *phoneticWarning = r;
  return 0;
}

QxResult define(GrmHandle* g, void* parser, const void* lexicon, const char16_t* name, const void* buffer,
                uint32_t size, uint32_t flags) {
  GrmRule* rule = nullptr;
  // A rule that exists but is neither an import rule nor defined gets past both checks.
  // GrmClearRule sets defined to 0, so a cleared rule can be defined again under its name.
  if (GrmFindRule(g, name, &rule) == 0) {
    if (rule->flags & kGrmRuleImport)
      return grm::after(reportTwice(g, u"Cannot redefine %s.  %s is an import rule.", name), grm::kGrmImportRedefined);
    if (rule->defined)
      return grm::after(reportTwice(g, u"Cannot redefine %s.  %s is already defined.", name), grm::kGrmRuleDefined);
  }
  QxResult warning = 0;
  if (flags & kGrmRuleImport) {
    if (buffer) return grm::after(GrmReportMessage(g, u"Cannot define an import rule."), grm::kGrmImportRedefined);
    const QxResult r = GrmCreateRule(g, name, &rule);
    if (grm::failed(r)) return r;
  } else {
    // With no buffer and no import flag nothing is parsed: the rule must already exist, or the
    // lookup below returns its error, and it is then marked defined with the given flags.
    if (buffer) {
      const QxResult r = defineBody(g, parser, lexicon, name, buffer, size, &warning);
      if (r != 0) return r;
    }
    const QxResult r = GrmFindRule(g, name, &rule);
    if (r != 0) return r;
    rule->defined = 1;
    if (g->options & kGrmAllRulesActivatable) GrmSetRuleFlags(rule, kGrmRuleModifiable);
  }
  const QxResult flagged = GrmSetRuleFlags(rule, flags);
  if (grm::failed(flagged)) return flagged;
  if (g->options & kGrmRemovePronunciations) {
    const QxResult r = GrmReducePronunciations(g);
    if (grm::failed(r)) return r;
  }
  // A phonetic warning wins over the answer of GrmSetRuleFlags, which is returned only when the
  // warning is 0.
  return warning ? warning : flagged;
}

}  // namespace

namespace grm {

// The option is tested first, so a grammar that is both unmodifiable and in use answers
// kGrmEditingRefused and reports no message.
QxResult editable(GrmHandle* g) {
  if (g->options & kGrmNotModifiable) return kGrmEditingRefused;
  if (g->contextUseCount) return after(GrmReportMessage(g, u"Grammar is in use by a recognizer"), kGrmInUse);
  return 0;
}

}  // namespace grm

extern "C" QxResult GrmDefineRule(GrmHandle* grammar, void* parser, const void* lexicon, const char16_t* name,
                                  const void* buffer, uint32_t size, uint32_t flags) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] {
    QxResult r = grm::editable(grammar);
    if (r != 0) return r;
    if (grm::wideEqual(name, u"<VOID>")) return grm::kGrmVoidGiven;
    if (grm::wideEqual(name, u"<NULL>")) return grm::kGrmNullGiven;
    // The mark is set and cleared around the single call to define, so that each early return in
    // there still clears it. The refusals above return before it is set.
    grammar->editing = 1;
    r = define(grammar, parser, lexicon, name, buffer, size, flags);
    grammar->editing = 0;
    return r;
  });
}
