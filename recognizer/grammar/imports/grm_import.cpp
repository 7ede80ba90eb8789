// Finding the exported rule behind an import rule.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/imports/grm_imports.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

// Compares attribute text, so one attribute of the rule can satisfy several requests for the same
// name.
bool hasAttribute(const GrmRule* rule, const char16_t* name) {
  for (uint32_t i = 0; i < rule->attributeCount; ++i)
    if (grm::wideEqual(rule->attributes[i], name)) return true;
  return false;
}

}  // namespace

namespace grm {

QxResult reportLeftRecursion(GrmHandle* g, const GrmRule* rule) {
  // Without a callback there is nowhere to send a message, so the result code alone tells the
  // caller.
  if (!g->callback) return kGrmLeftRecursive;
  return after(reportNames(g, u"The rule %s was found to be left recursive.", rule->name, nullptr, kGrmBodyNoMemory),
               kGrmLeftRecursive);
}

}  // namespace grm

extern "C" {

// The search covers the importing grammar too. On failure *exported is null and *exporting is left
// unwritten, so the index may be read only after a 0 result.
QxResult GrmFindImportedRule(GrmHandle* const* grammars, uint32_t importing, uint32_t count, const GrmRule* import,
                             GrmRule** exported, uint32_t* exporting) {
  *exported = nullptr;
  // An index outside the list leaves own null; a failure is then returned without a message.
  GrmHandle* own = importing < count ? grammars[importing] : nullptr;
  for (uint32_t k = 0; k < count; ++k) {
    GrmHandle* g = grammars[k];
    for (uint32_t i = 0; i < g->ruleCount; ++i) {
      GrmRule* rule = g->rules[i];
      if (!(rule->flags & kGrmRuleExported) || !grm::wideEqual(rule->name, import->name)) continue;
      // The first exported rule of the name decides. If it lacks one attribute the search ends in
      // a mismatch, even when a later grammar exports a rule of that name with all of them.
      for (uint32_t a = 0; a < import->attributeCount; ++a) {
        if (hasAttribute(rule, import->attributes[a])) continue;
        if (!own || !own->callback) return grm::kGrmImportMismatch;
        return grm::after(grm::reportNames(own, u"Couldn't find attribute \"%s\" in imported rule %s",
                                           import->attributes[a], import->name, grm::kGrmBodyNoMemory),
                          grm::kGrmImportMismatch);
      }
      *exported = rule;
      *exporting = k;
      return 0;
    }
  }
  if (!own || !own->callback) return grm::kGrmImportNotFound;
  return grm::after(
      grm::reportNames(own, u"Couldn't find imported rule: %s", import->name, nullptr, grm::kGrmBodyNoMemory),
      grm::kGrmImportNotFound);
}

// Only checks that each import can be resolved: the rule and index found are dropped, and the
// first failure ends the pass.
QxResult GrmResolveImports(GrmHandle* const* grammars, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    GrmHandle* g = grammars[k];
    for (uint32_t i = 0; i < g->ruleCount; ++i) {
      if (!(g->rules[i]->flags & kGrmRuleImport)) continue;
      GrmRule* exported = nullptr;
      uint32_t at = 0;
      const QxResult r = GrmFindImportedRule(grammars, k, count, g->rules[i], &exported, &at);
      if (r != 0) return r;
    }
  }
  return 0;
}

}  // extern "C"
