#pragma once
// The broad-to-narrow rule set the library carries. It numbers its rules
// 1-107 in four passes (3: rules 1-15, 4: 16-41, 5: 42-72, 6: 73-107) over
// five tiers, with ten variables and the stop letters "bdgptk" in groups of
// three. The broad-to-narrow link runs pass 5, which reads the broad string
// in tier 2 and writes its narrow form into tier 3: allophones, vowel
// length, r-colouring, release marks and the alternatives "( ... | ... )"
// that the speech-unit conversion expands. The other passes are reached
// through their entries (and the sub-pass action): pass 3 cleans the string
// in tier 1 (class-1 symbols and runs of deletion marks go, question marks
// and quotes are marked in tier 5), pass 4 maps the base phone set from
// tier 1 into tier 2 (tS, e, a, R, r and the backquote become t&S, E0, A,
// r6, R+ and '2), pass 6 holds no rules.
#include "recognizer/lexicon/b2n/b2n_engine.h"
#include "runtime/qx_types.h"

extern "C" {

enum {
  kB2nRuleCount = 107,
  kB2nVariableCount = 10,
  kB2nNarrowPass = 5,
  kB2nStopGroupSize = 3,
};

// The rule set's header and pass entry table on the heap (the tables they
// point at are the library's constant data); null when out of memory.
B2nRuleSet* b2n_RuleSetCreate(HeapHandle heap);
void b2n_RuleSetFree(HeapHandle heap, B2nRuleSet* ruleSet);

// The pass entries: each runs its pass over start..end (end updated) and
// answers 1 when a rule applied. The table of a rule set holds them at their
// pass numbers.
int b2n_Pass3(B2nWorkspace* ws, int32_t start, int32_t* end);
int b2n_Pass4(B2nWorkspace* ws, int32_t start, int32_t* end);
int b2n_Pass5(B2nWorkspace* ws, int32_t start, int32_t* end);
int b2n_Pass6(B2nWorkspace* ws, int32_t start, int32_t* end);
// Passes 3, 4, 5 and 6 in order, until one overflows; 1 when any applied.
int b2n_PassAll(B2nWorkspace* ws, int32_t start, int32_t* end);

}  // extern "C"
