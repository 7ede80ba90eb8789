// Opening a grammar: the record, the parse, the checks after it and the
// open-time pass over the rules and words.
#include <cstring>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace {

bool reserved(const GrmRule* r) { return grm::wideEqual(r->name, u"<NULL>") || grm::wideEqual(r->name, u"<VOID>"); }

// A report to the caller's callback, before there is a grammar.
QxResult callerReport(GrmMessageCallback callback, void* context, const char16_t* message) {
  return callback ? callback(message, context) : grm::kGrmNoCallback;
}

QxResult largerWarning(QxResult a, QxResult b) { return b > a ? b : a; }

// The answer to one of the three reports of the open (conflicting options,
// no parser, actions in a spelling grammar) ends it when it is out of
// memory; the CE 5 edition does not look at those answers.
bool endsOpen(QxResult answer) { return !qx::kCe5 && grm::outOfMemory(answer); }

// The CE 5 edition also reports running out of memory while opening.
QxResult noteOutOfMemory(GrmMessageCallback callback, void* context, QxResult r) {
  if (qx::kCe5 && grm::outOfMemory(r)) callerReport(callback, context, u"Memory Allocation Error.\n");
  return r;
}

// A named rule reachable through the body, directly or through anonymous
// inner rules.
bool holdsNamedReference(const GrmRule* rule, uint32_t depth) {
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    const GrmItem* item = rule->nodes[i]->item;
    if (item->kind != kGrmItemRule) continue;
    const auto* inner = reinterpret_cast<const GrmRule*>(item);
    if (grm::wideLength(inner->name) != 0) return true;
    // An anonymous rule is walked once per path down; a cycle of anonymous
    // rules ends the walk at the rule count.
    if (inner != rule && depth > 0 && holdsNamedReference(inner, depth - 1)) return true;
  }
  return false;
}

// The open-time pass over the parsed grammar; options as the caller gave them.
QxResult compileGrammar(GrmHandle* g, uint32_t options) {
  QxResult warning = 0;
  g->options |= options & kGrmTerminalsInModifiable;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if ((rule->flags & kGrmRuleImport) || grm::wideLength(rule->name) == 0 || reserved(rule)) continue;
    if (options & kGrmAllRulesActivatable) rule->flags |= kGrmRuleActivatable;
    if (options & kGrmAllRulesModifiable) rule->flags |= kGrmRuleModifiable;
  }
  if (options & kGrmNotModifiable) {
    for (uint32_t i = 0; i < g->ruleCount; ++i) {
      GrmRule* rule = g->rules[i];
      if (!(rule->flags & kGrmRuleModifiable)) continue;
      const QxResult r = GrmReportMessage(g, u"Modifiable rule found in non-modifiable grammar");
      if (grm::failed(r)) return r;
      warning = largerWarning(warning, grm::kGrmModifiableCleared);
    }
    for (uint32_t i = 0; i < g->ruleCount; ++i) g->rules[i]->flags &= ~kGrmRuleModifiable;
  }
  if (options & kGrmTerminalsInModifiable) {
    for (uint32_t i = 0; i < g->ruleCount; ++i) {
      const GrmRule* rule = g->rules[i];
      if (!(rule->flags & kGrmRuleModifiable) || !holdsNamedReference(rule, g->ruleCount)) continue;
      if (qx::kCe5)
        return grm::after(GrmReportMessage(g, u"Non terminal found in modifiable."), grm::kGrmRuleNotFound);
      return grm::after(
          GrmReportMessage(g, u"The specified grammar options do not allow a non-terminal in a modifiable rule."),
          grm::kGrmParseFailed);
    }
  }
  if (!(options & kGrmNoCompile)) {
    QxResult r = GrmCompletePhonetics(g);
    if (grm::failed(r)) return r;
    warning = largerWarning(warning, r);
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    r = GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1);
    if (grm::failed(r)) return r;
  }
  if (options & kGrmMinimize) {
    // A rule whose body is the network keeps sharing it.
    GrmRule* shared = nullptr;
    GrmFindNetworkRule(g, &shared);
    const QxResult r = GrmFsmMinimize(grm::heapOf(g), &g->network, &g->networkCount);
    if (shared) {
      shared->nodes = g->network;
      shared->nodeCount = g->networkCount;
    }
    // Merged nodes over a rule are fewer references to it.
    grm::recountRuleReferences(g);
    if (grm::failed(r)) return r;
  }
  if (options & kGrmRemovePronunciations) {
    const QxResult r = GrmReducePronunciations(g);
    if (grm::failed(r)) return r;
  }
  return warning;
}

QxResult checkDefined(GrmHandle* g) {
  QxResult result = 0;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* rule = g->rules[i];
    if (rule->defined || (rule->flags & kGrmRuleImport)) continue;
    const QxResult r = grm::reportf(g, u"Rule %s was not defined.", rule->name);
    if (grm::failed(r)) return r;
    result = grm::kGrmRuleNotFound;
  }
  return result;
}

// The parse and everything after it; the grammar record exists.
QxResult fill(GrmHandle* g, void* parser, const void* buffer, uint32_t size, uint32_t options) {
  QxResult warning = 0;
  if (!parser) {
    const QxResult r = GrmReportMessage(g, u"Bad format specified for GrmOpen");
    if (endsOpen(r)) return r;
  } else {
    const QxResult r = grm::parserSlots(parser).Parse(parser, g, buffer, size, GrmReportMessage);
    if (r == grm::kParserNotBinary) return grm::kGrmNotBinary;
    // The CE 5 edition turns every other failure into a failed parse.
    const bool passedOn = grm::outOfMemory(r) || qx::resultNumber(r) == grm::kLanguageMismatchNumber;
    if (grm::failed(r) && passedOn && !qx::kCe5) return r;
    if (grm::failed(r)) return grm::kGrmParseFailed;
    warning = r;
  }
  if (g->spelling && g->tagCount) {
    const QxResult r = GrmReportMessage(g, u"Can't have actions with spelling.");
    if (endsOpen(r)) return r;
  }
  QxResult r = checkDefined(g);
  if (!grm::failed(r)) r = compileGrammar(g, options);
  if (grm::failed(r)) return noteOutOfMemory(g->callback, g->callbackContext, r);
  return largerWarning(warning, r);
}

}  // namespace

extern "C" QxResult GrmOpen(ResourceHandle resource, SafeHandle second, const char* formatName, void* parser,
                            const void* buffer, uint32_t size, const void* lexicon, const uint8_t* languageBlock,
                            GrmMessageCallback callback, void* callbackContext, uint32_t options, void* owner,
                            GrmHandle** grammar) {
  if ((options & kGrmAllRulesModifiable) && (options & kGrmNotModifiable)) {
    const QxResult r =
        callerReport(callback, callbackContext, u"ALL_RULES_MODIFIABLE can't be used with GRM_NOT_MODIFIABLE");
    if (endsOpen(r)) return r;
  }
  if (!grammar) {
    callerReport(callback, callbackContext, u"NULL pointer passed into GrmOpen for address of grammar handle");
    return grm::kGrmNullGrammar;
  }
  *grammar = nullptr;
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) {
    if (!grm::outOfMemory(r)) callerReport(callback, callbackContext, u"Unexpected error initializing grammar.");
    return noteOutOfMemory(callback, callbackContext, r);
  }
  auto* g = static_cast<GrmHandle*>(heap_Calloc(record->heap, 1, sizeof(GrmHandle)));
  if (!g) return noteOutOfMemory(callback, callbackContext, grm::kGrmNoMemory);
  g->kind = kGrmItemGrammar;
  g->resource = record;
  g->resourceHandle = resource;
  g->secondHandle = second;
  g->lexicon = lexicon;
  g->callback = callback;
  g->callbackContext = callbackContext;
  g->options = options & ~kGrmTerminalsInModifiable;
  g->nullItem.kind = kGrmItemNull;
  if (languageBlock) std::memcpy(g->languageBlock, languageBlock, kGrmLanguageBlockSize);
#if QX_EDITION_CE5
  r = srvspi_SecOpen(resource, grm::kGrmSectionId, &g->section);
  if (r != 0) {
    callerReport(callback, callbackContext, u"Internal error in initializing grammar.");
    heap_Free(record->heap, g);
    return r;
  }
#endif
  const size_t formatBytes = formatName ? std::strlen(formatName) + 1 : 1;
  g->formatName = static_cast<char*>(heap_Alloc(record->heap, formatBytes));
  if (!g->formatName) {
    grm::closeSection(g);
    heap_Free(record->heap, g);
    return noteOutOfMemory(callback, callbackContext, grm::kGrmNoMemory);
  }
  std::memcpy(g->formatName, formatName ? formatName : "", formatBytes);
  g->owner = owner;
  g->revision = 0;
  *grammar = g;
  r = fill(g, parser, buffer, size, options);
  if (grm::failed(r) && !grm::outOfMemory(r)) GrmClose(grammar);
  return r;
}
