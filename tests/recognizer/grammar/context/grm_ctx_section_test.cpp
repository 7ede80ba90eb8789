// The CE 5 edition's grammar contexts and the grammars' sections: a
// creation takes each grammar's section before it compiles the grammar,
// holds them until it raises the use counts, and gives every one back when
// it fails; destroying a context takes none.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5

#include <atomic>
#include <chrono>
#include <thread>

#include "recognizer/grammar/checks/grm_checks.h"
#include "tests/recognizer/grammar/context/context_fixture.h"
#include "tests/recognizer/grammar/section_probe.h"

namespace qtest {
namespace {

const QxResult kSectionRefused = qx::result(0x80106008);

class ContextSectionTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    a = grammar(u"1 <a> = a");
    b = grammar(u"1 <b> = b");
  }
  void expectFree() {
    EXPECT_FALSE(sectionTakenElsewhere(a));
    EXPECT_FALSE(sectionTakenElsewhere(b));
  }
  GrmHandle* a = nullptr;
  GrmHandle* b = nullptr;
};

// While another thread holds the second grammar's section, a creation
// holds the first grammar's and waits; then it goes on (or, when the first
// grammar's section has been spoilt meanwhile, fails to release it).
TEST_F(ContextSectionTest, CreationHoldsEachSectionUntilTheUseCountsAreRaised) {
  struct Case {
    uint32_t options;
    bool spoilFirst;
    QxResult result;
  } cases[] = {
      {0, false, 0},
      {kGrmCtxResolveOnly, false, 0},
      {kGrmCtxMinimize, true, kSectionRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::atomic<int> stage{0};
    bool sawFirstTaken = false;
    uint32_t magic = a->section.magic;
    std::thread holder([&] {
      EXPECT_EQ(srvspi_SecLock(b->section), 0u);
      stage = 1;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!(sawFirstTaken = sectionTakenElsewhere(a)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      if (c.spoilFirst) a->section.magic = 0;
      EXPECT_EQ(srvspi_SecUnlock(b->section), 0u);
    });
    while (stage == 0) std::this_thread::yield();
    GrmCtxHandle* ctx = nullptr;
    EXPECT_EQ(create({a, b}, c.options, &ctx), c.result);
    holder.join();
    EXPECT_TRUE(sawFirstTaken);
    if (c.spoilFirst) {
      // The section that could not be released is still this thread's.
      a->section.magic = magic;
      EXPECT_EQ(srvspi_SecUnlock(a->section), 0u);
    }
    expectFree();
    EXPECT_EQ(a->contextUseCount, c.result ? 0u : 1u);
    EXPECT_EQ(b->contextUseCount, c.result ? 0u : 1u);
    if (c.result == 0) destroy(ctx);
  }
}

// A section that cannot be taken, a grammar that does not compile and an
// image that cannot be built: every section taken is given back and no use
// count stays raised.
TEST_F(ContextSectionTest, FailedCreationsGiveEverySectionBack) {
  GrmHandle* importing = grammar(u"1 <m> = a <x>; 4 <x> = ");
  language[0] ^= 1;
  GrmHandle* otherLanguage = grammar(u"1 <c> = c");
  GrmCtxHandle* ctx = nullptr;
  for (uint32_t options : {0u, uint32_t(kGrmCtxResolveOnly)}) {
    SCOPED_TRACE(options);
    const uint32_t magic = b->section.magic;
    b->section.magic = 0;
    EXPECT_EQ(create({a, b}, options, &ctx), kSectionRefused);
    b->section.magic = magic;
    expectFree();
    EXPECT_EQ(a->contextUseCount, 0u);
  }
  EXPECT_EQ(create({a, importing}, 0, &ctx), grm::kGrmImportNotFound);
  EXPECT_FALSE(sectionTakenElsewhere(importing));
  EXPECT_EQ(create({a, otherLanguage}, 0, &ctx), grm::kCtxLanguageMismatch);
  EXPECT_FALSE(sectionTakenElsewhere(otherLanguage));
  expectFree();
  EXPECT_EQ(a->contextUseCount + importing->contextUseCount + otherLanguage->contextUseCount, 0u);
}

TEST_F(ContextSectionTest, DestroyLowersTheUseCountsWithoutTheSections) {
  GrmCtxHandle* ctx = context({a, b});
  std::erase(contexts, ctx);
  const uint32_t magic = a->section.magic;
  a->section.magic = 0;  // a section that cannot be taken
  EXPECT_EQ(GrmCtxDestroy(ctx), 0u);
  a->section.magic = magic;
  EXPECT_EQ(a->contextUseCount, 0u);
  EXPECT_EQ(b->contextUseCount, 0u);
  expectFree();
}

}  // namespace
}  // namespace qtest

#endif  // QX_EDITION_CE5
