// Writes the binary block fuzzer's seed corpus: a few small valid blocks in
// both byte orders, with the version-1.0.0 size rule and wide alignment.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Builds small blocks with the editor and saves each as a file in the folder given as the only
// argument. For each seed, write adds the numbered chunks and then a name table chunk, finishes
// the block and stores it. The object heap is started first because the finished block is freed to
// it, and main stops at the first seed that fails.
bool write(const std::string& dir, const char* name, uint32_t type, uint32_t version, uint32_t alignment,
           bool foreign, int chunks) {
  BinBlockEditor e;
  bool ok = BinBlockEditor_ConNewEx(&e, 0, alignment, type, foreign, 2, 1, version) == 0;
  for (int i = 0; ok && i < chunks; ++i) {
    void* payload = nullptr;
    // Three chunks get 1, 4 and 7 bytes, so with alignment 4 both even and uneven lengths occur.
    const uint32_t size = uint32_t(i * 3 + 1);
    ok = BinBlockEditor_AddChunk(&e, uint32_t(i + 1), &payload, size) == 0;
    if (ok) std::memset(payload, 'a' + i, size);
  }
  if (ok) {
    char table[16];
    const uint32_t used = BinBlock_WriteStringEntry(16, "name", table);
    void* payload = nullptr;
    ok = BinBlockEditor_AddChunk(&e, kBinBlockNameTableId, &payload, used) == 0;
    if (ok) std::memcpy(payload, table, used);
  }
  void* block = nullptr;
  uint32_t size = 0;
  ok = ok && BinBlockEditor_Finish(&e, &block, &size) == 0;
  // Runs after a failure too; the finished block outlives the editor and is freed separately
  // below.
  BinBlockEditor_Term(&e);
  if (!ok) return false;
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  ok = f && std::fwrite(block, 1, size, f) == size;
  if (f) std::fclose(f);
  heap_Free(qtest::objectHeap(), block);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || qtest::startObjects() != 0) return 1;
  const std::string dir = argv[1];
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(dir, ec);
  if (ec) return 1;
  const bool ok = write(dir, "context.bin", 32, 0x10000, 4, false, 3) &&
                  write(dir, "foreign.bin", 64, 0x10000, 4, true, 2) &&
                  write(dir, "langdata-1.0.0.bin", 16, 0x10000, 4, false, 2) &&
                  write(dir, "wide.bin", 96, 0x10000, 16, false, 2);
  qtest::stopObjects();
  return ok ? 0 : 1;
}
