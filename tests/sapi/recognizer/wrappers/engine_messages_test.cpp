/*
 * Checks that both engine message callbacks answer 0 and, except in the CE 5 edition, write the
 * engine's text to the debug output as one KestErr line.
 */
#include "sapi/recognizer/wrappers/engine_messages.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(EngineMessages, KestErrLinesInTheCe6Edition) {
  qtest::DebugCapture debug;
  EXPECT_EQ(GrammarCompileErrorCallback(u"Rule <R1> not defined.", nullptr), 0u);
  EXPECT_EQ(ContextErrorCallback(u"no active rule", nullptr), 0u);
  EXPECT_EQ(debug.utf8(), qx::kCe5 ? ""
                                   : "KestErr: Grammar Compilation Error: Rule <R1> not defined.\n"
                                     "KestErr: Context Error: no active rule\n");
}

}  // namespace
