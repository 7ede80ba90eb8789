#pragma once
// The unit tables of the expansion tests: units a (0, two states), b (1)
// and c (2), context units up to 3 (the neutral unit), three questions:
// 0 "is the context unit a", 1 word start, 2 word end.
#include "tools/fixtures/langdata_writer.h"

namespace ldtest {

inline fixtures::UnitTables unitTables() {
  using fixtures::ask;
  using fixtures::leaf;
  fixtures::UnitTables u;
  u.unitCount = 3;
  u.questions = 3;
  u.longest = 2;
  u.byte7 = 4;
  u.neutral = 3;
  u.statesPerUnit = {2, 1, 1};
  u.answers = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  u.trees = {
      {ask(0, -1, leaf(10), leaf(11)), ask(0, 1, leaf(12, 2), leaf(13))},
      {ask(1, 0, leaf(20), ask(2, 0, leaf(21), leaf(22)))},
      {fixtures::stopNode()},
  };
  return u;
}

}  // namespace ldtest
