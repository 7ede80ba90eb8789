#pragma once
// The records the recognizer server hands the SAPI 5 grammar parser. A
// grammar is opened with a Sapi5GrammarHeader that names it; each SAPI rule
// then arrives as one Sapi5GrammarDesc: its words, the rules it refers to,
// the text-buffer rules it refers to, and its arcs, each arc listing the
// arcs that may follow it. The records live in the server's memory for the
// length of one call and take the host's natural layout; the parser reads
// them and writes nothing back.
//
// An arc's value is a word value of the server's machine
// (sapi5_word_values.h): the word's value of a word or wildcard arc, the
// tag name's number of a tag arc.
#include <cstdint>

#include "runtime/qx_edition.h"

extern "C" {

enum : uint32_t { kSapi5DescKind = 3 };

typedef struct Sapi5GrammarHeader {
  uint32_t kind;         // kSapi5DescKind
  const char16_t* name;  // the grammar's name, or null
} Sapi5GrammarHeader;

enum Sapi5PronType : uint32_t {
  kSapi5PronPhonemes = 1,  // 8-bit engine phoneme strings ending in two zero bytes
  kSapi5PronBinary = 2,
};

typedef struct Sapi5PronEntry {
  uint32_t type;  // Sapi5PronType
  uint32_t size;  // bytes, terminators included
  const void* data;
} Sapi5PronEntry;

// One cell per distinct word of the rule.
#if QX_EDITION_CE5
// The CE 5 edition's cell carries the word's text alone.
typedef struct Sapi5WordCell {
  const char16_t* lexical;  // the word's text
  const Sapi5PronEntry* pronunciations;  // null when the count is 0
  uint32_t pronunciationCount;
  void* reserved;
} Sapi5WordCell;
#else
typedef struct Sapi5WordCell {
  const char16_t* display;  // not read by the parser
  const char16_t* lexical;  // the word's text
  const Sapi5PronEntry* pronunciations;  // null when the count is 0
  uint32_t pronunciationCount;
  void* owner;  // the server's list that owns the entries, not read
} Sapi5WordCell;
#endif

enum : uint32_t { kSapi5RuleNameUnits = 14 };

// A referenced rule's name ("<R%x>" or "<T%x>"), zero-terminated within the cell.
typedef struct Sapi5RuleNameCell {
  char16_t name[kSapi5RuleNameUnits];
} Sapi5RuleNameCell;

enum Sapi5ArcKind : uint32_t {
  kSapi5ArcWord = 0,
  kSapi5ArcRuleRef = 1,
  kSapi5ArcSpecialRuleRef = 2,
  kSapi5ArcWildcard = 3,
  kSapi5ArcTagStart = 4,
  kSapi5ArcTagEnd = 5,
};

enum Sapi5ArcFlag : uint32_t {
  kSapi5ArcBegins = 1,    // the arc can begin the rule
  kSapi5ArcEnds = 2,      // the rule can end after the arc
  kSapi5ArcWildcardFlag = 4,
};

enum : uint32_t { kSapi5NoIndex = 0xFFFFFFFFu };

typedef struct Sapi5ArcCell {
  uint32_t kind;   // Sapi5ArcKind
  uint32_t index;  // into the word, rule-name or special-rule-name cells; kSapi5NoIndex otherwise
  uint32_t flags;  // Sapi5ArcFlag
  uint32_t value;  // the arc's word value; kSapi5NoIndex for rule references
  uint32_t successorCount;
  const uint32_t* successors;  // arc numbers of the same description
} Sapi5ArcCell;

typedef struct Sapi5GrammarDesc {
  uint32_t kind;        // kSapi5DescKind
  uint32_t ruleId;      // the SAPI rule handle
  uint32_t emptyMatch;  // 1 when the rule may match nothing
  uint32_t wordCount;
  const Sapi5WordCell* words;
  uint32_t ruleNameCount;
  const Sapi5RuleNameCell* ruleNames;
  uint32_t specialNameCount;
  const Sapi5RuleNameCell* specialNames;
  uint32_t arcCount;
  const Sapi5ArcCell* arcs;
} Sapi5GrammarDesc;

}  // extern "C"
