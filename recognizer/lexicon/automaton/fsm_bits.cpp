// EBitMap: the bit reader over the automaton's arc stream, bit p being bit
// (p & 7) of byte (p >> 3).
#include "recognizer/lexicon/automaton/fsm_internal.h"

namespace {

EBitMap* self(void* object) { return static_cast<EBitMap*>(object); }

// Makes no range check: each caller first asks available, so position + count stays within
// bitCount.
uint32_t bitAt(const EBitMap* s, uint32_t position) {
  return s->bytes[position >> s->shift] >> (position & 7) & 1u;
}

// Whether `count` bits can be read from the position on.
bool available(const EBitMap* s, uint32_t count) { return count <= s->bitCount - s->position; }

}  // namespace

extern "C" {

constexpr HeapObjectClass EBitMap_Class = {{sizeof(EBitMap), &HeapObject_Class.desc, "EBitMap"},
                                           ooc::kHeapObjectSlots};

QxResult EBitMap_Con(void* object, const void* bytes, uint32_t bitCount) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, &EBitMap_Class);
  EBitMap* s = self(object);
  s->bytes = static_cast<const uint8_t*>(bytes);
  s->position = 0;
  s->shift = 3;
  // A null buffer counts as empty, so reading a bit fails instead of following the pointer.
  s->bitCount = bytes ? bitCount : 0;
  return 0;
}

QxResult EBitMap_ReadBit(void* object, uint32_t* bit) {
  EBitMap* s = self(object);
  if (!available(s, 1)) return fsm::fail(fsm::kErrPastEnd);
  *bit = bitAt(s, s->position++);
  return 0;
}

QxResult EBitMap_ReadBits(void* object, uint32_t count, uint32_t* value) {
  EBitMap* s = self(object);
  // A count above 32 would shift past the width of v. The test comes before the loop, so a refused
  // read leaves position and *value alone.
  if (count > 32 || !available(s, count)) return fsm::fail(fsm::kErrPastEnd);
  uint32_t v = 0;
  // The first bit read becomes bit 0: stream bits 1, 1, 0 give 3.
  for (uint32_t i = 0; i < count; ++i) v |= bitAt(s, s->position++) << i;
  *value = v;
  return 0;
}

QxResult EBitMap_ReadBitsMsb(void* object, uint32_t count, uint32_t* value) {
  EBitMap* s = self(object);
  if (count > 32 || !available(s, count)) return fsm::fail(fsm::kErrPastEnd);
  uint32_t v = 0;
  // The first bit read ends up highest: stream bits 1, 1, 0 give 6 here.
  for (uint32_t i = 0; i < count; ++i) v = v << 1 | bitAt(s, s->position++);
  *value = v;
  return 0;
}

uint32_t EBitMap_GetPosition(void* object) { return self(object)->position; }

QxResult EBitMap_SetPosition(void* object, uint32_t position) {
  EBitMap* s = self(object);
  // Standing exactly at the end is allowed. Anything beyond it would make the unsigned bitCount -
  // position in available wrap and let reads run past the buffer.
  if (position > s->bitCount) return fsm::fail(fsm::kErrPastEnd);
  s->position = position;
  return 0;
}

QxResult EBitMap_Move(void* object, int32_t bits) {
  // Computed in 64 bits so that neither a step below zero nor one past the end can wrap.
  const int64_t target = int64_t(self(object)->position) + bits;
  if (target < 0 || target > int64_t(self(object)->bitCount)) return fsm::fail(fsm::kErrPastEnd);
  self(object)->position = uint32_t(target);
  return 0;
}

QxResult EBitMap_Align(void* object, uint32_t k) {
  if (k >= 32) return fsm::fail(fsm::kErrPastEnd);
  const uint64_t unit = uint64_t(1) << k;
  // Rounds up to a multiple of 2^k: with k = 3, position 13 becomes 16, while 16 stays put.
  const uint64_t next = (uint64_t(self(object)->position) + unit - 1) / unit * unit;
  if (next > self(object)->bitCount) return fsm::fail(fsm::kErrPastEnd);
  self(object)->position = uint32_t(next);
  return 0;
}

}  // extern "C"
