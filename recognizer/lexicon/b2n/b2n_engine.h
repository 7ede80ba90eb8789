#pragma once
// The broad-to-narrow rule engine: an interpreter of compiled phonetic
// rewrite rules. A rule set holds ordered context-sensitive rules (a focus
// becomes an output when its left and right contexts match) grouped into
// passes; one pass runs over a chart of five parallel tiers of single-byte
// symbols, so that rules can read one tier while writing another. The
// broad-to-narrow link (lex_b2n.h) owns a workspace and runs the rule set
// the library carries (b2n_rules.h) over each broad phoneme string.
//
// Chart: tiers of kB2nRowBytes bytes, positions counted from 1 (position p
// is byte p - 1). During a pass the boundary kB2nBoundary stands just
// before and just after the string; kB2nDeleted marks a deleted position,
// which every test skips and the final output drops.
//
// Rule code of one rule: a type byte, then four sections each ended by
// kB2nEnd: focus, left context (nearest element first), right context,
// output. Tier selection (type 99) is the type byte and two tier numbers.
// The element and output bytes are the constants below.
#include <cstdint>

extern "C" {

enum : uint8_t {
  kB2nBoundary = 14,
  kB2nDeleted = '~',
  kB2nFirstClassCode = 14,  // class rows hold one byte per code 14..175
  kB2nClassRowBytes = 162,

  // Pattern elements.
  kB2nLiteralBelow = 233,   // a byte below this is a literal symbol
  kB2nKeepSurplus = 233,    // output: keep a longer focus, count its surplus
  kB2nNotVariable = 234,    // variable: differs from its value
  kB2nToEnd = 235,          // focus: the position jumps to the string's end
  kB2nSkipDeleted = 236,    // skips deletion marks; output: writes the surplus as marks
  kB2nRepeat = 237,         // minimum, maximum, test, argument
  kB2nTierBack = 238,       // tier (ignored): back to the tier before the last switch
  kB2nTierSwitch = 239,     // tier: the following elements test that tier
  kB2nTierBackAlt = 240,
  kB2nTierSwitchAlt = 241,
  kB2nNotSymbol = 242,      // symbol: not the boundary, differs
  kB2nIsSymbol = 243,       // symbol: not the boundary, equals
  kB2nRepeatGroup = 244,    // minimum, maximum, tests..., 244
  kB2nOptional = 245,       // 1, elements..., 245, 0
  kB2nAlternatives = 246,   // 1, elements, 246, 2, elements, ..., 246, 0
  kB2nGroup = 247,          // (contexts: minimum, maximum) tests..., 247
  kB2nPlace = 248,          // row: class-table-2 member, its value is the place; output: k, a stop letter
  kB2nNotClass2 = 249,      // row
  kB2nClass2 = 250,         // row
  kB2nNotClass1 = 251,      // row
  kB2nClass1 = 252,         // row
  kB2nVariable = 253,       // variable: equals its value, or binds it from its class
  kB2nAction = 254,         // output: 1 keep the focus, 2 end the pass, k >= 3 run pass k on the focus
  kB2nEnd = 255,

  kB2nUnlimited = 220,  // a repetition maximum without limit

  // Rule types (101-116 are the same as 1-16).
  kB2nTierSelection = 99,
};

enum {
  kB2nTierCount = 5,
  kB2nRowBytes = 1500,
  kB2nVariableLimit = 32,   // variables a workspace can hold
  kB2nChoicePoints = 49,    // pending choice points of one context match
  kB2nPassTableEntries = 7,  // indexed by pass number
  kB2nSubPassDepth = 8       // sub-passes within sub-passes, at the most
};

struct B2nWorkspace;

// A pass entry: runs its pass over start..end (end updated); answers 1 when a
// rule applied.
typedef int (*B2nPassEntry)(struct B2nWorkspace* ws, int32_t start, int32_t* end);

typedef struct B2nRuleSet {
  uint16_t tierCount;
  uint16_t ruleCount;
  uint16_t variableCount;
  const uint16_t* firstRule;  // by pass number - 1; 0 when the pass has no rules
  const uint16_t* lastRule;
  const uint8_t* classTable1;  // rows of kB2nClassRowBytes
  const uint8_t* classTable2;
  const uint8_t* classValues;  // parallel to class table 2
  const char* stopLetters;
  uint32_t stopGroupSize;
  const uint8_t* variableClasses;  // per variable {table 4 or 5, row from 0}
  // Per rule, indexed by rule number (entry 0 unused).
  const uint32_t* ruleOffsets;  // 1-based offset of the rule's code
  const uint8_t* minLeft;
  const uint8_t* minRight;
  const uint8_t* outputLength;
  const uint8_t* skipCount;
  const uint8_t* groupSize;
  const uint8_t* required1;
  const uint8_t* required2;
  const uint8_t* code;
  uint32_t codeSize;
  uint16_t passCount;  // passes numbered 1..passCount
  const B2nPassEntry* passes;  // kB2nPassTableEntries entries, null where none
} B2nRuleSet;

typedef struct B2nWorkspace {
  uint8_t* tiers[kB2nTierCount];  // each kB2nRowBytes
  uint8_t* countRow;              // kB2nRowBytes, kept in step with the tiers
  uint16_t tail;                  // first position of the parking area at the rows' end
  const B2nRuleSet* ruleSet;
  uint8_t focusTier;   // 1-based
  uint8_t outputTier;  // 1-based
  uint8_t variables[kB2nVariableLimit + 1];  // by variable number; 0 = unbound
  uint8_t overflow;
  uint8_t place;  // class value of the last place test
  uint8_t depth;  // sub-pass depth
} B2nWorkspace;

// Binds the workspace to its rows and rule set and resets it for a new
// string: tiers filled with spaces, count row zero, tail at the rows' end,
// flags cleared, variables unbound.
void b2n_Reset(B2nWorkspace* ws);

// Runs one pass over positions start..end of every tier. Answers 1 when at
// least one rule applied, else 0; end is updated, and set to start - 2 when
// the string grew to the parking area or did not fit the rows to begin with
// (ws->overflow then stays set). A pass the rule set does not hold answers 0.
// A context needing more than kB2nChoicePoints pending choice points does
// not match.
int b2n_ApplyPass(B2nWorkspace* ws, uint16_t pass, int32_t start, int32_t* end);

}  // extern "C"
