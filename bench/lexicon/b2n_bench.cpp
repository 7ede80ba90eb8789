// Narrowing broad strings with the built-in rule set, by string length.
#include <benchmark/benchmark.h>

#include <string>

#include "recognizer/lexicon/b2n/lex_b2n.h"
#include "runtime/qx_heap.h"

namespace {

// Times the narrowing of one broad string of a chosen length. The request is set up once over the
// string's buffer, and each pass frees the records it queued so that they do not pile up.
void BM_Narrow(benchmark::State& state) {
  OOC_INIT();
  LexB2N link;
  LexB2N_Con(&link, OOC_GetHeap(), nullptr);
  PtrQueue queue;
  PtrQueue_Con(&queue, 4, 4);
  std::string broad;
  while (broad.size() < size_t(state.range(0))) broad += "'A.t@n#";
  // Cuts the overshoot of the 7-character pattern: for 8, two repeats make 14.
  broad.resize(size_t(state.range(0)));
  TranscriptionRecord request;
  trec_Init(&request, broad.data(), uint32_t(broad.size()), kTrecPhonemes, kTrecLexiconRequest, 0);
  for (auto _ : state) {
    LexB2N_DoLookup(&link, &request, &queue);
    lex::freeRecords(&queue);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  PtrQueue_Term(&queue);
  LexB2N_Term(&link);
  OOC_TERMINATE();
}
BENCHMARK(BM_Narrow)->Arg(8)->Arg(32)->Arg(256);

}  // namespace
