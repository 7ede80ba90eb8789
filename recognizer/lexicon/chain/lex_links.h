#pragma once
// The links of the lexicon chain that stand for dictionaries and for a
// grapheme-to-phoneme object (lex_chain.h has the chain step they share):
//
//   LexDct  answers a word (kind 8) with its entries in one dictionary,
//           through the dictionary's Dct interface (dct_object.h), tag 0.
//   LexRec  resolves a request through a sub-chain of user-dictionary
//           links (its source) recursively: an entry that is itself a word
//           is looked up again until nothing more answers; a word that
//           comes round a second time is a circular reference.
//   LexG2P  answers a word with the transcriptions of a G2P interface
//           (g2p.h), kind 1, tag 1.
//
// Each keeps its interface, not the object behind it: the dictionary and
// grapheme-to-phoneme objects stay their creators' and must outlive the link.
#include "recognizer/lexicon/chain/lex_chain.h"

extern "C" {

typedef struct LexDct {
  LexChain chain;
  const void* dct;  // the dictionary's Dct interface
} LexDct;

typedef struct LexRec {
  LexChain chain;
  void* source;  // the first user-dictionary link, or null: then it accepts nothing
} LexRec;

typedef struct LexG2P {
  LexChain chain;
  const void* g2p;  // the G2P interface
} LexG2P;

extern LexLinkDescriptor LexDct_Class;
extern LexLinkDescriptor LexRec_Class;
extern LexLinkDescriptor LexG2P_Class;

// Checks every sub-dictionary against the language: its language must be
// the language code (0x8020345B); speech units (type 8) and user words
// (type 2) must name the language's acoustic model (0x80203481), and user
// words the engine's data version (0x80203480). Only a dictionary that
// passes is kept; a failed link is deleted by its creator.
QxResult LexDct_Con(void* object, HeapHandle heap, const char* dataVersion, const void* language, void* next,
                    const void* dct);
// The word's entries with data, each copied into a record (tag 0); a word
// the dictionary does not hold answers nothing. Out of memory 0x8760200A.
QxResult LexDct_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexDct_Accepts(void* object, uint32_t kind);
const ClassDescriptor* LexDct_GetClass(void);

QxResult LexRec_Con(void* object, HeapHandle heap, void* next, void* source);
// Circular reference 0x80203457; the same for an answer more than 64 levels
// of entries below the request and for a request of more than 256 answers.
QxResult LexRec_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexRec_Accepts(void* object, uint32_t kind);
const ClassDescriptor* LexRec_GetClass(void);

QxResult LexG2P_Con(void* object, HeapHandle heap, void* next, const void* g2p);
// Transcribe, one record per result, ReleaseResult; a failure stops and is
// returned as it is. Out of memory 0x8760200A.
QxResult LexG2P_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexG2P_Accepts(void* object, uint32_t kind);
const ClassDescriptor* LexG2P_GetClass(void);

}  // extern "C"

namespace lex {

// The NUL-terminated text of a word request: its own bytes when they hold a
// NUL unit, else a terminated heap copy in *copy (to be freed by the
// caller). Null when out of memory.
const char16_t* requestText(HeapHandle heap, const TranscriptionRecord* request, char16_t** copy);

}  // namespace lex
