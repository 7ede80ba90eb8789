// Narrows arbitrary bytes as a broad phoneme string with the built-in rule
// set. An answer is one non-empty phoneme record shorter than the rows; a
// refusal is the link's own word. The same bytes then go through all four
// passes of the rule set from tier 1, which end inside the rows or overflow.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/lexicon/b2n/b2n_rules.h"
#include "recognizer/lexicon/b2n/lex_b2n.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  static LexB2N link;
  static const bool made = started && LexB2N_Con(&link, qtest::objectHeap(), nullptr) == 0;
  if (!made || size > 0xFFFFu) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  TranscriptionRecord request;
  if (trec_Init(&request, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kTrecPhonemes,
                kTrecLexiconRequest, 0) != 0)
    return 0;
  PtrQueue queue;
  if (PtrQueue_Con(&queue, 4, 4) != 0) std::abort();
  const QxResult r = LexB2N_DoLookup(&link, &request, &queue);
  if (r == 0) {
    if (PtrQueue_GetCount(&queue) != 1) std::abort();
    auto* out = static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue));
    const auto* text = static_cast<const char*>(out->data);
    const size_t n = strnlen(text, trec::byteCount(out));
    if (n == 0 || n >= kB2nRowBytes) std::abort();
  } else if (r != 0x86703457u && r != 0x8760200Au) {
    std::abort();
  }
  lex::freeRecords(&queue);
  PtrQueue_Term(&queue);

  B2nWorkspace* ws = link.workspace;
  b2n_Reset(ws);
  const size_t n = size < size_t{kB2nLongestString} ? size : size_t{kB2nLongestString};
  if (n) std::memcpy(ws->tiers[0], data, n);
  int32_t end = int32_t(n);
  b2n_PassAll(ws, 1, &end);
  if (ws->overflow ? end != -1 : (end < 0 || end >= int32_t{kB2nRowBytes})) std::abort();
  return 0;
}
