// The text of a word request, terminated for the interfaces that read it.
#include <cstring>

#include "recognizer/lexicon/chain/lex_links.h"
#include "runtime/qx_heap.h"

namespace lex {

const char16_t* requestText(HeapHandle heap, const TranscriptionRecord* request, char16_t** copy) {
  *copy = nullptr;
  const uint32_t units = trec::byteCount(request) / sizeof(char16_t);
  const auto* text = static_cast<const char16_t*>(request->data);
  for (uint32_t i = 0; i < units; ++i) {
    if (text[i] == 0) return text;
  }
  *copy = static_cast<char16_t*>(heap_Alloc(heap, sizeof(char16_t) * (size_t(units) + 1)));
  if (!*copy) return nullptr;
  if (units) std::memcpy(*copy, text, sizeof(char16_t) * units);
  (*copy)[units] = 0;
  return *copy;
}

}  // namespace lex
