#pragma once
// The CE 5 edition's grammar section. Every grammar owns a plain section,
// opened with the grammar and closed with it. Archiving, defining, adding
// to, removing from and clearing rules, listing a rule's content, and
// clearing and adding word pronunciations run with it locked; a grammar
// context holds the sections of its grammars while it compiles them. The
// CE 6 edition has no section: locking and unlocking answer 0, and they
// and closing do nothing.
#include "recognizer/grammar/store/grm_store.h"

namespace grm {

inline constexpr uint32_t kGrmSectionId = 0x08171973;

#if QX_EDITION_CE5
inline QxResult lockSection(GrmHandle* g) { return srvspi_SecLock(g->section); }
inline QxResult unlockSection(GrmHandle* g) { return srvspi_SecUnlock(g->section); }
inline void closeSection(GrmHandle* g) { srvspi_SecClose(&g->section); }
#else
inline QxResult lockSection(GrmHandle*) { return 0; }
inline QxResult unlockSection(GrmHandle*) { return 0; }
inline void closeSection(GrmHandle*) {}
#endif

// Runs `op` with the grammar's section locked. When the section cannot be
// locked, "Couldn't lock grammar." is reported and the lock's failure
// answered. With `reportUnlock` a failed unlock is reported with "Couldn't
// unlock grammar." and answered when the operation itself succeeded: the
// caller learns that the grammar may still be locked.
template <class Op>
QxResult underSection(GrmHandle* g, Op op, bool reportUnlock = false) {
#if QX_EDITION_CE5
  const QxResult locked = lockSection(g);
  if (locked != 0) return after(GrmReportMessage(g, u"Couldn't lock grammar."), locked);
  const QxResult r = op();
  const QxResult unlocked = unlockSection(g);
  if (unlocked == 0 || !reportUnlock) return r;
  return after(GrmReportMessage(g, u"Couldn't unlock grammar."), failed(r) ? r : unlocked);
#else
  (void)g;
  (void)reportUnlock;
  return op();
#endif
}

}  // namespace grm
