#pragma once
// Asking a grammar's lexicon: one request record (tag 6) and a kind mask,
// the answers appended to a record array on the grammar's heap.
#include "recognizer/grammar/model/grm_model.h"

namespace grm {

inline constexpr uint32_t kLexiconRequestTag = 6;

// Appends the lexicon's answers to the array and adds their number to
// *answered. Without a lexicon nothing answers. The lexicon's failure is
// returned as it is; out of memory while keeping the answers 0x8210e00a.
QxResult askLexicon(GrmHandle* g, const void* data, uint32_t size, uint32_t kind, uint32_t mask,
                    GrmPronRecord** records, uint32_t* count, uint32_t* answered);

}  // namespace grm
