// The message callback of a grammar and formatted reports.
#include <cstring>

#include "platform/plat_wideformat.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

// Delivers diagnostics to the callback registered with a grammar. Formatted reports go from
// reportf through reportText, which puts the text in a block on the grammar's heap, to
// GrmReportMessage. The block is freed as soon as the callback returns, so a callback that wants
// to keep the text must copy it.
extern "C" QxResult GrmReportMessage(GrmHandle* grammar, const char16_t* message) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (!message) return 0;
  if (!grammar->callback) return grm::kGrmNoCallback;
  return grammar->callback(message, grammar->callbackContext);
}

namespace grm {

QxResult reportText(GrmHandle* g, const std::u16string& text, QxResult noMemory) {
  // The extra character is the terminator: a text of 2 characters takes 6 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<char16_t*>(heap_Alloc(heapOf(g), bytes));
  if (!block) return noMemory;
  std::memcpy(block, text.c_str(), bytes);
  const QxResult r = GrmReportMessage(g, block);
  heap_Free(heapOf(g), block);
  return r;
}

QxResult reportf(GrmHandle* g, const char16_t* format, const char16_t* argument) {
  return reportText(g, plat::formatWide(format, argument), kGrmNoMemory);
}

}  // namespace grm
