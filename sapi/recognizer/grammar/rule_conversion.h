#pragma once
// Conversion of one SAPI rule into an engine grammar: the rule's graph is
// read through the site, written as a rule description (Sapi5GrammarDesc:
// one cell per distinct word, referenced rule and text buffer, one arc per
// word, rule reference and wildcard transition and three per text buffer,
// each with the arcs that may follow it) and defined in the engine grammar
// under the rule's name.
//
// Arcs are numbered over the states in ascending order of handle, each
// state's transitions in the site's order; cells in order of first
// appearance in that numbering. An arc's value is its transition entry's
// word value in the machine's table (the entries' values are consecutive
// from the rule's first value). Arcs that lead to the same state share one
// run of successor numbers.
#include "platform/sapi/sapi_sr_engine.h"
#include "sapi/recognizer/grammar/grammar_host.h"
#include "sapi/recognizer/grammar/sapi_rule.h"

// Converts and defines the rule. *rule receives the new CSapiRule as soon
// as it exists (it owns the transition entries), also when a later step
// fails: the word texts, their transcription and the definition. A
// failure before it leaves *rule null. Dictation and other special
// transitions give E_INVALIDARG, memory running out E_OUTOFMEMORY.
HRESULT ConvertSapiRule(SapiGrammarHost* host, const void* lexicon, CEngineGrammar* grammar, const SPRULEENTRY& entry,
                        CSapiRule** rule);
