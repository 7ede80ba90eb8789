#pragma once
// ParseFromTransitions' search: whether a path of transitions (the words,
// text buffers and wildcards an engine recognized, in order) is a parse of
// a rule, and which rules it went through.
//
// A parse starts at the rule's initial state, takes epsilons and rule
// references (which enter the referenced rule and come back when it ends)
// freely and each path entry's transition in turn, and ends at the rule's
// end with every entry taken. The search is bounded (nesting and steps), so
// grammars whose rules refer to each other without words between cannot
// keep it going for ever.
#include <cstdint>

#include "platform/sapi/host/grammar_tables.h"
#include "platform/sapi/host/phrase_data.h"

namespace sapi::host {

// S_OK with the rule tree over the path's elements (the rule at the top,
// the rules it referred to as children with the elements they spanned), or
// SP_NO_PARSE_FOUND. Every entry's transition must be one of the tables'.
HRESULT parsePath(GrammarTables& tables, SPRULEHANDLE rule, const SPTRANSITIONID* path, uint32_t count,
                  PhraseRule* tree);

}  // namespace sapi::host
