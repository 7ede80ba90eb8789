/*
 * Runs a compiled context image through a low-level recognizer instance. A test calls useLanguage,
 * install and activate in that order, then run as often as it likes, with result holding the
 * latest outcome. TearDown undoes it all, including after a setup that stopped halfway.
 */
#include "tests/recognizer/grammar/recognition_fixture.h"

#include <cstring>

namespace qtest {

void RecognitionTest::TearDown() {
  // The instance was given the data by install, so it is destroyed before the data is.
  uninstall();
  ctxdata_DataDestroy(data);
  CompiledContextTest::TearDown();
}

void RecognitionTest::uninstall() {
  if (in) {
    if (result) {
      // Results are released through the instance, so this has to come before asrspill_Destroy.
      EXPECT_EQ(asrspill_FreeResult(in, result), 0u);
    }
    EXPECT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(asrspill_Destroy(in), 0u);
  }
  if (installed) {
    installed->inUse = 0;  // left installed by a failed test
    EXPECT_EQ(ctxdata_ContextDestroy(installed), 0u);
  }
  in = nullptr;
  // With the pointers cleared, the call from TearDown does nothing after a test has called
  // uninstall itself.
  installed = nullptr;
  result = nullptr;
}

void RecognitionTest::useLanguage(const fixtures::LangDataDesc& desc) {
  const fixtures::LanguageBlock block = fixtures::languageBlock("ENU test");
  std::memcpy(language, block.data(), sizeof language);
  langData = fixtures::writeLangData(desc);
  ASSERT_EQ(ctxdata_DataCreate(heap, langData.data(), &data), 0u);
}

void RecognitionTest::install(const GrmCtxHandle* c) {
  ASSERT_EQ(ctxdata_ContextCreate(heap, c->image, c->imageSize, nullptr, &installed), 0u);
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  ASSERT_EQ(asrspill_SetContext(in, installed, 0, nullptr), 0u);
}

void RecognitionTest::activate(GrmCtxHandle* c) {
  uint32_t* active = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmCtxGetActiveRuleIndices(c, &active, &count), 0u);
  // The status is checked only after the array is freed, because a failing ASSERT returns at once
  // and would leak it.
  const uint32_t status = asrspill_SetActivation(in, active, int32_t(count));
  EXPECT_EQ(GrmCtxFreeMemory(c, active), 0u);
  ASSERT_EQ(status, 0u);
}

void RecognitionTest::run(const std::vector<uint8_t>& frames) {
  if (result) {
    ASSERT_EQ(asrspill_FreeResult(in, result), 0u);
    // Cleared before the next start, so that a failure further down cannot lead uninstall to free
    // the old result twice.
    result = nullptr;
  }
  ASSERT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  ASSERT_EQ(asrspill_EndOfData(in), 0u);
  ASSERT_EQ(asrspill_GetResult(in, &result), 0u);
}

}  // namespace qtest
