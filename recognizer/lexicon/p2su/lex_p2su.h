#pragma once
// LexP2SU: the last link of every lexicon chain. It turns phoneme strings
// (records of kind 1) into speech units (kind 2: u16 numbers indexing the
// language's phoneme inventory), which the grammar compiler and the
// recognizer work with. Each string of the notation is expanded into its
// alternatives, split into symbol tokens, its stress marks placed before
// their vowels, the language's symbol replacements applied, and every
// symbol mapped to its number. For languages whose transcription kind is
// Narrow a broad string that comes without narrow variants first passes
// through the broad-to-narrow link.
#include "recognizer/api/lng_object.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/p2su/p2su_symbols.h"
#include "recognizer/lexicon/p2su/p2su_text.h"

extern "C" {

typedef struct LexP2SU {
  LexChain chain;
  const LngObject* language;  // its transcription kind and phoneme tables
  void* broadToNarrow;        // a LexB2N, or null; not owned
  uint16_t symbolWidth;
  uint16_t symbolCount;
  const uint8_t* replacements;
  uint16_t replacementCount;
  uint16_t replacementWidth;
  const uint8_t* symbols;
  P2suBuffer bufferA;
  P2suBuffer bufferB;
  uint16_t* units;
  uint32_t unitCapacity;
  P2suSymbolTable table;
} LexP2SU;

extern LexLinkDescriptor LexP2SU_Class;

// Enters symbol i as unit i for every symbol of the language's tables.
// Out of memory, or more symbols than the table holds: 0x81F0200A.
QxResult LexP2SU_Con(void* object, HeapHandle heap, void* next, const LngObject* language, void* broadToNarrow);
QxResult LexP2SU_Term(void* object);
// The distinct speech-unit records (tag kTrecFromSpeechUnits) of the
// request's strings: Broad languages convert the first string; Narrow ones
// the strings after it, or the narrow forms of the first when there are
// none. 0x81F03491 malformed notation, 0x81F03492 a symbol the inventory
// does not hold, 0x81F02007 an unknown transcription kind, 0x81F0200A out
// of memory, 0x8760200A no memory for a record.
QxResult LexP2SU_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexP2SU_Accepts(void* object, uint32_t kind);
const ClassDescriptor* LexP2SU_GetClass(void);

}  // extern "C"
