// Resolving import rules against the exported rules of a context's grammars.
#include "platform/plat_wideformat.h"
#include "recognizer/grammar/checks/grm_checks.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

bool hasAttribute(const GrmRule* rule, const char16_t* name) {
  for (uint32_t i = 0; i < rule->attributeCount; ++i)
    if (grm::wideEqual(rule->attributes[i], name)) return true;
  return false;
}

// Reports through the importing grammar when it has a callback.
QxResult failWith(GrmHandle* importing, const std::u16string& text, QxResult own) {
  // Without a grammar or a callback there is nowhere to report, and the caller still gets the
  // plain result word.
  if (!importing || !importing->callback) return own;
  return grm::after(grm::reportText(importing, text, grm::kGrmCheckNoMemory), own);
}

}  // namespace

extern "C" {

QxResult GrmFindImportedRule(GrmHandle* const* grammars, uint32_t importing, uint32_t count, const GrmRule* import,
                             GrmRule** exported, uint32_t* exportingGrammar) {
  *exported = nullptr;
  // An index outside the array leaves this null, so the search still runs but a failure is
  // returned without a message.
  GrmHandle* own = importing < count ? grammars[importing] : nullptr;
  GrmRule* found = nullptr;
  uint32_t at = 0;
  // Both loops stop at the first match, so the order of grammars decides: if grammars 0 and 2
  // export the same name, 0 is taken. Null grammars are skipped.
  for (uint32_t k = 0; k < count && !found; ++k) {
    const GrmHandle* g = grammars[k];
    for (uint32_t i = 0; g && i < g->ruleCount && !found; ++i) {
      GrmRule* rule = g->rules[i];
      if ((rule->flags & kGrmRuleExported) && grm::wideEqual(rule->name, import->name)) {
        found = rule;
        at = k;
      }
    }
  }
  if (!found)
    return failWith(own, plat::formatWide(u"Couldn't find imported rule: %s", import->name), grm::kGrmImportNotFound);
  // The attributes are checked only on the rule already chosen. If it lacks one, the import fails
  // even when a later grammar exports a rule of that name that has it. An import without
  // attributes passes.
  for (uint32_t i = 0; i < import->attributeCount; ++i)
    if (!hasAttribute(found, import->attributes[i]))
      return failWith(own,
                      plat::formatWide(u"Couldn't find attribute \"%s\" in imported rule %s", import->attributes[i],
                                       import->name),
                      grm::kGrmImportAttribute);
  *exported = found;
  *exportingGrammar = at;
  return 0;
}

// This only checks that each import can be found. The exported rule and its grammar's index are
// dropped, and no rule is changed.
QxResult GrmResolveImports(GrmHandle* const* grammars, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const GrmHandle* g = grammars[k];
    for (uint32_t i = 0; g && i < g->ruleCount; ++i) {
      if (!(g->rules[i]->flags & kGrmRuleImport)) continue;
      GrmRule* exported = nullptr;
      uint32_t at = 0;
      // Passing k as the importing grammar sends a failure message to the callback of the grammar
      // that holds the import.
      const QxResult r = GrmFindImportedRule(grammars, k, count, g->rules[i], &exported, &at);
      if (r != 0) return r;
    }
  }
  return 0;
}

}  // extern "C"
