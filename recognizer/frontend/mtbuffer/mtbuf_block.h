#pragma once
// Inside the multi-thread buffer: the shared block's fields, each reached as
// an atomic (acquire loads, release stores), the event records and the
// error words of both sides.
#include <atomic>
#include <cstdint>

#include "recognizer/frontend/mtbuffer/mtbuf.h"
#include "runtime/qx_edition.h"

namespace mtb {

enum Offset : uint32_t {
  kReaderMark = 0,
  kWriterMark = 4,
  kOrderWord = 8,
  kWriterState = 12,
  kReaderState = 14,
  kFinishCode = 16,
  kStopRequest = 18,
  kTimingFirst = 20,
  kTimingSecond = 22,
  kBytesPerFrame = 24,
  kSamplesPerFrame = 28,
  kSlotCount = 32,
  kEvents = 36,
  kEventBytes = 12,
  kEventValue = 4,
  kEventFrames = 8,
  kFlags = kMtbHeaderBytes,
};

enum : uint32_t {
  kReaderMarkValue = 0xB7B7B7B7u,
  kWriterMarkValue = 0xABABABABu,
  kHostOrder = 0x04030201u,
};

enum : uint16_t {
  kIdle = 0,
  kStarted = 257,  // writer started, reader running
  kSending = 514,  // writer
  kEnding = 514,   // reader
  kWriterEnding = 771,
  kSlotFree = 0,
  kSlotFull = 65535,
  kStopRequested = 65535,
  kEventFree = 0,
  kEventNotify = 257,
  kEventFrameOffset = 514,
};

enum : uint32_t {
  kErrNoSink = 0x85F02007,
  kErrMisaligned = 0x85F02010,
  kErrOverflow = 0x85F02009,
  kErrWrongState = 0x85F02011,
  kErrBad = 0x85F02100,
  kErrOverrun = 0x85F0340F,
  kErrStarted = 0x85F03410,
  kErrTooSmall = 0x85F03411,
  kErrAttached = 0x85F03412,
  kErrNoReaderMark = 0x85F03413,
  kErrNoWriter = 0x85F03414,
  kErrNoReader = 0x85F03415,
  kErrOtherSide = 0x85F03416,
};

inline QxResult fail(uint32_t word) { return qx::result(word); }

template <class T>
std::atomic_ref<T> at(uint8_t* block, uint32_t offset) {
  return std::atomic_ref<T>(*reinterpret_cast<T*>(block + offset));
}

template <class T>
T load(uint8_t* block, uint32_t offset) {
  return at<T>(block, offset).load(std::memory_order_acquire);
}

template <class T>
void store(uint8_t* block, uint32_t offset, T value) {
  at<T>(block, offset).store(value, std::memory_order_release);
}

// Marks a side present: refused when the mark is there already.
inline bool attach(uint8_t* block, uint32_t offset, uint32_t mark) {
  uint32_t expected = at<uint32_t>(block, offset).load(std::memory_order_acquire);
  if (expected == mark) return false;
  return at<uint32_t>(block, offset).compare_exchange_strong(expected, mark, std::memory_order_acq_rel);
}

inline uint32_t eventOffset(uint32_t index) { return kEvents + index * kEventBytes; }
inline uint32_t flagOffset(uint32_t slot) { return kFlags + slot * 2; }
inline uint32_t frameOffset(uint32_t slots, uint32_t bytesPerFrame, uint32_t slot) {
  return kFlags + 2 * slots + slot * bytesPerFrame;
}

// Frame slots a block of `size` bytes holds for frames of `bytes` bytes.
inline uint32_t slotsFor(uint32_t size, uint32_t bytes) {
  return size < kMtbHeaderBytes ? 0 : uint32_t((uint64_t(size) - kMtbHeaderBytes) / (uint64_t(bytes) + 2));
}

// Whether `slots` frames of `bytes` fit in `size` bytes.
inline bool fits(uint32_t size, uint32_t bytes, uint32_t slots) {
  return (uint64_t(bytes) + 2) * slots + kMtbHeaderBytes <= size;
}

}  // namespace mtb
