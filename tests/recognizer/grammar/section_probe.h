#pragma once
// The CE 5 edition's grammar section as another thread sees it.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5

#include <thread>

#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_critsec.h"

namespace qtest {

// Whether another thread finds the grammar's section taken; it does not
// wait for it.
inline bool sectionTakenElsewhere(const GrmHandle* g) {
  bool taken = false;
  std::thread([&] {
    std::recursive_mutex& m = g->section.lock->lock->section.mutex;
    if (m.try_lock()) m.unlock();
    else taken = true;
  }).join();
  return taken;
}

}  // namespace qtest

#endif  // QX_EDITION_CE5
