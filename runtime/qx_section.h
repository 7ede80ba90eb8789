#pragma once
// Sections: a lock with a state word. The id is the tag of the kind of object
// that owns the section, so a handle check confirms both that the section is
// alive and that it belongs to the expected kind.
#include "runtime/qx_types.h"

extern "C" {

// The heap record behind a section.
typedef struct SectionLock {
  CritsecLock* lock;
  uint32_t state;    // an extended section's owner defines it (low 16 bits)
  uint32_t holders;  // exclusive or read-only holders of a plain section
} SectionLock;

// Passed by value (by pointer only to open and close).
typedef struct SectionHandle {
  uint32_t magic;  // 0x0F0F0000 extended, 0x0E0E0000 plain, 0 after close
  uint32_t id;
  SectionLock* lock;
  ResourceRecord* record;
} SectionHandle;

QxResult srvspi_SecExOpen(ResourceHandle handle, uint32_t id, uint32_t initialState, SectionHandle* out);
QxResult srvspi_SecExClose(SectionHandle* section);
QxResult srvspi_SecExValidate(SectionHandle section, uint32_t id);
// Reads the state without taking the lock: a snapshot.
QxResult srvspi_SecExGetState(SectionHandle section, uint32_t* state);
QxResult srvspi_SecExLock(SectionHandle section);
QxResult srvspi_SecExUnlock(SectionHandle section);
// Atomically reports the current state (when oldState is given) and moves to
// newState if the current state is one of the allowed ones; a null list
// allows every state.
QxResult srvspi_SecExToState(SectionHandle section, const uint32_t* allowed, uint32_t allowedCount,
                             uint32_t newState, uint32_t* oldState);

QxResult srvspi_SecOpen(ResourceHandle handle, uint32_t id, SectionHandle* out);
QxResult srvspi_SecClose(SectionHandle* section);
QxResult srvspi_SecValidate(SectionHandle section, uint32_t id);
QxResult srvspi_SecLock(SectionHandle section);
QxResult srvspi_SecUnlock(SectionHandle section);
// Exclusive and read-only holders of a plain section. Every release must
// match an acquire.
QxResult srvspi_SecToBusy(SectionHandle section);
QxResult srvspi_SecToFree(SectionHandle section);
QxResult srvspi_SecToReadOnly(SectionHandle section);

QxResult srvspi_SpiGetVersion(uint32_t* out);

}  // extern "C"

namespace qx {
inline constexpr uint32_t kSectionExMagic = 0x0F0F0000;
inline constexpr uint32_t kSectionMagic = 0x0E0E0000;
inline constexpr uint32_t kSectionFree = 0xFFFE;
inline constexpr uint32_t kSectionBusy = 0xFFFF;
inline constexpr uint32_t kSpiVersion = kCe5 ? 0x01000004 : 0x01010000;
}  // namespace qx
