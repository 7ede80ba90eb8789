// Sections over the critical-section family. Extended and plain sections
// share one record; the magic tells them apart, so a handle of one kind is
// refused by the other kind's functions.
#include "runtime/qx_section.h"

#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace {

constexpr QxResult kNullPointer = 0x80106006;
constexpr QxResult kNullList = 0x80106007;
constexpr QxResult kInvalidHandle = 0x80106008;
constexpr QxResult kStateNotAllowed = 0x80104009;
constexpr QxResult kOutOfMemory = 0x8010600A;
constexpr QxResult kBusy = 0x80106102;

// Both tests matter: a handle passed through close() has its magic and its lock cleared, and a
// handle of the other kind carries a different magic.
bool alive(const SectionHandle& s, uint32_t magic) { return s.magic == magic && s.lock != nullptr; }

// Shared by both kinds of section. The resource handle is resolved before `out` is tested, so a
// bad handle is reported even when `out` is null as well. `*out` is written only on success; on
// failure the caller's handle keeps its old contents.
QxResult open(ResourceHandle handle, uint32_t magic, uint32_t id, uint32_t initialState, SectionHandle* out) {
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(handle, &record);
  if (r != 0) return r;
  if (!out) return qx::result(kNullPointer);
  auto* lock = static_cast<SectionLock*>(heap_Alloc(record->heap, sizeof(SectionLock)));
  if (!lock) return qx::result(kOutOfMemory);
  lock->state = initialState;
  lock->holders = 0;
  r = critsec_ObjOpen(record->lockClass, record->heap, nullptr, &lock->lock);
  if (r != 0) {
    // No handle refers to the new record yet, so it has to go back to the heap here.
    heap_Free(record->heap, lock);
    return r;
  }
  *out = SectionHandle{magic, id, lock, record};
  return 0;
}

QxResult close(SectionHandle* s, uint32_t magic) {
  if (!s) return qx::result(kNullPointer);
  if (!alive(*s, magic)) return qx::result(kInvalidHandle);
  // The critical section lives inside the record, so it is closed before the memory is freed. If
  // that fails, the handle is left whole and still passes alive().
  QxResult r = critsec_ObjClose(s->lock->lock);
  if (r != 0) return r;
  heap_Free(s->record->heap, s->lock);
  // With magic and lock cleared, a second close through this same handle answers kInvalidHandle
  // instead of freeing the record again.
  s->magic = 0;
  s->id = 0;
  s->lock = nullptr;
  return 0;
}

QxResult validate(const SectionHandle& s, uint32_t magic, uint32_t id) {
  return alive(s, magic) && s.id == id ? 0 : qx::result(kInvalidHandle);
}

QxResult enter(const SectionHandle& s, uint32_t magic) {
  return alive(s, magic) ? critsec_Enter(s.lock->lock) : qx::result(kInvalidHandle);
}

QxResult leave(const SectionHandle& s, uint32_t magic) {
  return alive(s, magic) ? critsec_Leave(s.lock->lock) : qx::result(kInvalidHandle);
}

// The transition itself; the caller holds the section's lock.
QxResult moveState(SectionLock* lock, const uint32_t* allowed, uint32_t allowedCount, uint32_t newState,
                   uint32_t* oldState) {
  // Reported before the permission test, so a caller refused with kStateNotAllowed still learns
  // which state stood in the way.
  if (oldState) *oldState = lock->state;
  // A null list permits the move from any state, while a non-null list with a count of 0 permits
  // none.
  if (allowed) {
    bool permitted = false;
    for (uint32_t i = 0; i < allowedCount && !permitted; ++i) permitted = allowed[i] == lock->state;
    if (!permitted) return qx::result(kStateNotAllowed);
  }
  lock->state = newState;
  return 0;
}

// Runs `step` on the section's record inside its lock.
template <typename Step>
QxResult underLock(const SectionHandle& s, uint32_t magic, Step step) {
  // A handle of the wrong kind, or a closed one, fails here, so `step` does not run without a live
  // record and a held lock.
  QxResult r = enter(s, magic);
  if (r != 0) return r;
  r = step(s.lock);
  // The step's result is what the caller gets; the result of leaving is dropped.
  critsec_Leave(s.lock->lock);
  return r;
}

}  // namespace

extern "C" {

QxResult srvspi_SecExOpen(ResourceHandle handle, uint32_t id, uint32_t initialState, SectionHandle* out) {
  return open(handle, qx::kSectionExMagic, id, initialState, out);
}

QxResult srvspi_SecExClose(SectionHandle* section) { return close(section, qx::kSectionExMagic); }

QxResult srvspi_SecExValidate(SectionHandle section, uint32_t id) {
  return validate(section, qx::kSectionExMagic, id);
}

// Reads without taking the lock, so another thread may change the state before the caller acts on
// the answer. A decision that depends on the state belongs in srvspi_SecExToState, which tests and
// moves under one lock.
QxResult srvspi_SecExGetState(SectionHandle section, uint32_t* state) {
  if (!state) return qx::result(kNullPointer);
  if (!alive(section, qx::kSectionExMagic)) return qx::result(kInvalidHandle);
  *state = section.lock->state;
  return 0;
}

QxResult srvspi_SecExLock(SectionHandle section) { return enter(section, qx::kSectionExMagic); }

QxResult srvspi_SecExUnlock(SectionHandle section) { return leave(section, qx::kSectionExMagic); }

QxResult srvspi_SecExToState(SectionHandle section, const uint32_t* allowed, uint32_t allowedCount,
                             uint32_t newState, uint32_t* oldState) {
  // Null with a count of 0 passes and means an unconditional move; null with any other count is
  // refused before the lock is taken.
  if (!allowed && allowedCount != 0) return qx::result(kNullList);
  return underLock(section, qx::kSectionExMagic, [&](SectionLock* lock) {
    return moveState(lock, allowed, allowedCount, newState, oldState);
  });
}

QxResult srvspi_SecOpen(ResourceHandle handle, uint32_t id, SectionHandle* out) {
  return open(handle, qx::kSectionMagic, id, qx::kSectionFree, out);
}

QxResult srvspi_SecClose(SectionHandle* section) { return close(section, qx::kSectionMagic); }

QxResult srvspi_SecValidate(SectionHandle section, uint32_t id) { return validate(section, qx::kSectionMagic, id); }

QxResult srvspi_SecLock(SectionHandle section) { return enter(section, qx::kSectionMagic); }

QxResult srvspi_SecUnlock(SectionHandle section) { return leave(section, qx::kSectionMagic); }

QxResult srvspi_SecToBusy(SectionHandle section) {
  return underLock(section, qx::kSectionMagic, [](SectionLock* lock) -> QxResult {
    // Readers leave the state at kSectionFree and show only in `holders`, so the state test below
    // would not notice them. With two readers holders is 2 and this answers kBusy; after two calls
    // of srvspi_SecToFree it is 0 and the move succeeds, leaving holders at 1.
    if (lock->holders != 0) return qx::result(kBusy);
    static const uint32_t kFromFree[] = {qx::kSectionFree};
    QxResult r = moveState(lock, kFromFree, 1, qx::kSectionBusy, nullptr);
    if (r == 0) ++lock->holders;
    return r;
  });
}

// Gives back one hold, whether srvspi_SecToBusy or srvspi_SecToReadOnly took it. Call it once for
// each of those that succeeded, as the count is lowered without a test.
QxResult srvspi_SecToFree(SectionHandle section) {
  return underLock(section, qx::kSectionMagic, [](SectionLock* lock) -> QxResult {
    // For a reader's release the state is already free and stays as it is.
    if (lock->state == qx::kSectionBusy) lock->state = qx::kSectionFree;
    --lock->holders;
    return 0;
  });
}

QxResult srvspi_SecToReadOnly(SectionHandle section) {
  return underLock(section, qx::kSectionMagic, [](SectionLock* lock) -> QxResult {
    if (lock->state == qx::kSectionBusy) return qx::result(kBusy);
    // Readers share the section: each adds a hold, and the state is not changed.
    ++lock->holders;
    return 0;
  });
}

QxResult srvspi_SpiGetVersion(uint32_t* out) {
  // The CE 5 edition's word for a null out pointer is 0x8010A008.
  if (!out) return qx::result(0x8010A007);
  *out = qx::kSpiVersion;
  return 0;
}

}  // extern "C"
