// Loads arbitrary bytes as a stored string list; what loads saves again.
#include "recognizer/engine/graph/stored_string_list.h"
#include "tests/fuzz/fuzz_heap.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = qfuzz::copy(data, size);
  FastAllocPool pool;
  fastallo_Init(&pool, qfuzz::heap(), 1024);
  StoredStringList list{};
  if (strlist_Load(qfuzz::heap(), &pool, bytes.get(), size, &list) == 0) {
    uint32_t saved = 0;
    // With a null buffer the first call only reports the size, so the second can fill a vector of
    // exactly that length.
    strlist_Save(&list, nullptr, &saved);
    std::vector<uint8_t> image(saved);
    strlist_Save(&list, image.data(), &saved);
    if (saved > size + 4) __builtin_trap();
    strlist_Free(&list);
  }
  // Runs after a refused load too, returning whatever that load took from the pool.
  fastallo_FreeAll(&pool);
  return 0;
}
