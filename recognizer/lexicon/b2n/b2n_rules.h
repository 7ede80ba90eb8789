#pragma once
// The broad-to-narrow rule set the library carries. It numbers its rules
// 1-107 in four passes (3: rules 1-15, 4: 16-41, 5: 42-72, 6: 73-107) over
// five tiers, with ten variables and the stop letters "bdgptk" in groups of
// three. The broad-to-narrow link runs pass 5, which reads the broad string
// in tier 2 and writes its narrow form into tier 3: allophones, vowel
// length, r-colouring, release marks and the alternatives "( ... | ... )"
// that the speech-unit conversion expands. The rule set carries the code of
// pass 5 only; passes 3, 4 and 6 hold no rules and have no entries.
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

// The entry of pass 5.
int b2n_Pass5(B2nWorkspace* ws, int32_t start, int32_t* end);

}  // extern "C"
