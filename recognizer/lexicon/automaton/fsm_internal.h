#pragma once
// Inside the automaton classes: error words, reads of unaligned payload
// fields, sub-object allocation and the reader of an embedded block.
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/automaton/fsm.h"
#include "runtime/qx_edition.h"

namespace fsm {

enum : uint32_t {
  kErrOutOfMemory = 0x8760200A,
  kErrPastEnd = 0x8760200F,
  kErrBadData = 0x87602012,
};

inline QxResult fail(uint32_t word) { return qx::result(word); }

inline uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A heap object of type T for a sub-object, or null.
template <class T>
T* allocate() {
  return static_cast<T*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(T)));
}

// A reader over an embedded block of the type, checked for type, version
// and byte order; deleted by the caller with HeapObject__Delete.
QxResult openBlock(const void* block, uint32_t size, uint32_t type, BinBlockReader** reader);

// A chunk of the block that must be there and hold at least `minimum` bytes.
QxResult chunk(BinBlockReader* reader, uint32_t id, uint32_t minimum, const uint8_t** payload, uint32_t* size);

}  // namespace fsm
