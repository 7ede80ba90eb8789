#pragma once
// LexB2N: the lexicon link that rewrites a broad phoneme string into its
// narrow form with the built-in rule set (pass 5 of b2n_rules.h). The
// lexicon object makes it, through the factory's creation interface, only
// for languages whose transcription kind is Narrow, and hands it to the
// speech-unit link, which calls its DoLookup for broad strings that come
// without narrow variants; it is never placed in the chain itself.
#include "recognizer/lexicon/b2n/b2n_engine.h"
#include "recognizer/lexicon/chain/lex_chain.h"

extern "C" {

enum {
  // The longest string the rows hold with its two boundaries, clear of the
  // parking area at their end.
  kB2nLongestString = kB2nRowBytes - 4,
  kB2nLongestRequest = 32766,
};

typedef struct LexB2N {
  LexChain chain;
  B2nWorkspace* workspace;  // owns its rows and the rule set
} LexB2N;

extern LexLinkDescriptor LexB2N_Class;

// The workspace, its five tier rows and count row, and the rule set; any
// allocation failure frees what was made and answers 0x8670200A.
QxResult LexB2N_Con(void* object, HeapHandle heap, void* next);
QxResult LexB2N_Term(void* object);
// The narrow form of the request's phoneme bytes (trailing zeros dropped) as
// one phoneme record (tag kTrecFromBroadToNarrow): deletion marks dropped,
// byte 173 written "~", a space "_", "*" "|". 0x86703457: a request longer
// than the rows hold, one no rule changed, or an empty result; 0x8760200A:
// no memory for the record.
QxResult LexB2N_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexB2N_Accepts(void* object, uint32_t kind);
const ClassDescriptor* LexB2N_GetClass(void);

}  // extern "C"
