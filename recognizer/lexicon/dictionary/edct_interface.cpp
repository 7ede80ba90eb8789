// The service's function table and its version marker.
#include "recognizer/lexicon/dictionary/edct.h"
#include "recognizer/lexicon/dictionary/edct_results.h"

namespace {

// Carried in the constant data so that a build can be told by its bytes.
[[gnu::used]] const char kVersionMarker[] = "Version : EDCTSPI Version RLS_EDCTSPI_1.00.06   ";

constexpr EdctInterface kInterface = {
    {0, 0, 0, 0},
    edct_ClassOpen,         edct_ClassClose,        edct_ClassAddDct,         edct_ClassRemoveDct,
    edct_ClassGetDcts,      edct_ClassMoveDctToFront, edct_ClassLookup,       edct_DctOpen,
    edct_DctClose,          edct_DctAddEntries,     edct_DctDeleteEntry,      edct_DctLookup,
    edct_DctFreeEntries,    edct_DctGetHeader,      edct_DctFreeHeader,       edct_DctSetHeader,
    edct_DctImportText,     edct_DctExportText,     edct_DctSaveBinary,       edct_DctGetSubDctInfo,
    edct_DctFreeSubDctInfo, edct_DctGetCallbackResult, edct_IterOpen,         edct_IterClose,
    edct_IterIsEnd,         edct_IterGetEntry,      edct_IterNext,            edct_IterReset,
    edct_GetInvalidValue,   edct_IsScrambled,
};

}  // namespace

extern "C" QxResult edct_GetInterface(uint32_t version, const EdctInterface** out) {
  if (version != 0) return edct::kBadVersion;
  if (!out) return edct::kNullPointer;
  *out = &kInterface;
  return 0;
}
