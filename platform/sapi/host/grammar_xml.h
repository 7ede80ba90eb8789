#pragma once
// The loader of grammars in the XML grammar format applications write:
//
//   <GRAMMAR LANGID="409">
//     <RULE NAME="digits" TOPLEVEL="ACTIVE">
//       <RULEREF NAME="digit"/>
//       <O><RULEREF NAME="digits"/></O>
//     </RULE>
//     <RULE NAME="digit">
//       <L> <P>one</P> <P WEIGHT="2">two</P> <P DISP="3" PRON="th r iy">three</P> </L>
//     </RULE>
//   </GRAMMAR>
//
// Elements (names in any case): GRAMMAR (LANGID in hexadecimal, WORDTYPE
// "LEXICAL"), RULE (NAME and/or ID, TOPLEVEL "ACTIVE" or "INACTIVE", EXPORT
// 0 or 1), P or PHRASE (a sequence: its words and elements in order; DISP
// and PRON for a P of one word), L or LIST (alternatives: its elements), O
// or OPT (an optional sequence), RULEREF (NAME or REFID of a rule of the
// same grammar), WILDCARD, TEXTBUFFER and DICTATION (special transitions;
// the engine may refuse dictation). WEIGHT (a number of at least 0) weighs
// an alternative among its siblings; PROPNAME, PROPID, VAL and VALSTR
// (semantic properties) are accepted and not reported. A word written
// "+word" must be recognized with high confidence, "-word" may be with low.
// Text outside P, O and RULE bodies is not words. The format has no repeat
// count: a repetition is a rule that refers to itself at its end.
//
// Refused with the line, the column (both from 1) and a message: XML that
// is not well formed, document type declarations (no entity expansion is
// ever done), unknown elements and attributes, elements where they do not
// belong, bad values, rules without content, rules defined twice,
// references to rules that do not exist, pronunciations that are not
// phones of the grammar's language, nesting deeper than kMaxNesting, and
// more than 65535 rules or 65535 states in a rule. Each error is reported
// once; a file with syntax errors reports the first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sapi/host/grammar_model.h"

namespace sapi::host {

inline constexpr int kMaxNesting = 128;
inline constexpr size_t kMaxWordLength = 255;

struct GrammarError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct GrammarLoad {
  bool ok = false;
  Grammar grammar;                   // when ok
  std::vector<GrammarError> errors;  // when not ok, in the order of the file
};

// The file's bytes in any encoding XML declares (UTF-8 by default).
// `language` is the grammar's language when GRAMMAR names none.
GrammarLoad loadGrammarXml(const uint8_t* data, size_t size, LANGID language);
// A file that cannot be read is one error at line 0.
GrammarLoad loadGrammarFile(const std::string& path, LANGID language);

// "file:3:14: message"
std::string describe(const GrammarError& error, const std::string& file);

}  // namespace sapi::host
