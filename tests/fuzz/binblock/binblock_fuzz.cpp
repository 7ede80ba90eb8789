// Feeds arbitrary bytes to the binary block reader, validation, the name
// check and the editor over an existing block. None may read past the bytes
// given, loop without end or fail to free what it took.
#include <cstring>
#include <memory>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace {

uint32_t touch(const void* p, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += static_cast<const uint8_t*>(p)[i];
  return sum;
}

void readAll(const uint8_t* data, size_t size) {
  BinBlockReader r;
  if (BinBlockReader_Con(&r, data, size) != 0) return;
  BinBlockHeader h;
  BinBlockReader_GetHeader(&r, &h);
  BinBlockReader_GetSize(&r);
  BinBlockReader_GetEncoding(&r, nullptr, nullptr);
  BinBlockReader_Rewind(&r);
  uint32_t id, chunkSize;
  void* payload;
  while (BinBlockReader_NextChunk(&r, &id, &chunkSize, &payload) == 0) {
    touch(payload, chunkSize);
    void* found;
    uint32_t foundSize;
    if (BinBlockReader_FindChunk(&r, id, &found, &foundSize) == 0) touch(found, foundSize);
    if (BinBlockReader_FindChunkIn(&r, payload, chunkSize, 1, &found, &foundSize) == 0) touch(found, foundSize);
  }
  BinBlock_CheckName(data, size, 16, "name");
  BinBlockReader_Term(&r);
}

void edit(const uint8_t* data, size_t size, uint32_t extra, uint32_t alignment) {
  BinBlockEditor e;
  if (BinBlockEditor_ConBlock(&e, data, size, extra, alignment) == 0) {
    void* payload = nullptr;
    if (BinBlockEditor_AddChunk(&e, 77, &payload, 3) == 0) std::memcpy(payload, "abc", 3);
    void* block = nullptr;
    uint32_t blockSize = 0;
    if (BinBlockEditor_Finish(&e, &block, &blockSize) == 0) {
      readAll(static_cast<uint8_t*>(block), blockSize);
      heap_Free(qtest::objectHeap(), block);
    }
  }
  BinBlockEditor_Term(&e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  if (!started) return 0;
  // An exact-size copy, so the sanitizer sees every read past the end.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  std::memcpy(copy.get(), data, size);
  readAll(copy.get(), size);
  BinBlock_Validate(copy.get(), size, uint32_t(size), 16, 0x7F);
  edit(copy.get(), size, 0, 0);
  edit(copy.get(), size, 16, 0);
  edit(copy.get(), size, 8, 16);
  return 0;
}
