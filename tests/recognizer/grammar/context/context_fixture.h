/*
 * Opens grammars and builds contexts over them, recording the handles so that teardown can release
 * whatever a test leaves open. Creation runs through create, which reports the result code;
 * context wraps it for tests that expect success. The static readers decode a context's image and
 * tables without changing them.
 */
#pragma once
// Grammars opened from rule text and grammar contexts built over them;
// contexts are destroyed before the grammars are closed.
#include <cstring>
#include <vector>

#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/context/grm_ctx_image_layout.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {

class ContextTest : public GrammarTest {
 protected:
  void TearDown() override {
    // A grammar still used by a context refuses to close, so the contexts have to go first.
    for (GrmCtxHandle* c : contexts) EXPECT_EQ(GrmCtxDestroy(c), 0u);
    for (GrmHandle*& g : grammars) close(g);
    GrammarTest::TearDown();
  }
  GrmHandle* grammar(const std::u16string& text, uint32_t options = 0) {
    GrmHandle* g = nullptr;
    EXPECT_EQ(openText(&g, text, options), 0u);
    if (g) grammars.push_back(g);
    return g;
  }
  QxResult create(const std::vector<GrmHandle*>& over, uint32_t options, GrmCtxHandle** out) {
    void* image = nullptr;
    const QxResult r = GrmCtxCreate(rsrc, 1, over.data(), uint32_t(over.size()), 0, options, nullptr, nullptr,
                                    &image, out);
    // Only a successful creation is recorded, so a refused one leaves TearDown nothing to destroy.
    if (r == 0) {
      contexts.push_back(*out);
      EXPECT_EQ(image, (*out)->image);
    }
    return r;
  }
  GrmCtxHandle* context(const std::vector<GrmHandle*>& over, uint32_t options = 0) {
    GrmCtxHandle* c = nullptr;
    EXPECT_EQ(create(over, options, &c), 0u);
    return c;
  }
  void destroy(GrmCtxHandle* c) {
    // Dropped from the list first, so that TearDown does not destroy the same context again.
    std::erase(contexts, c);
    EXPECT_EQ(GrmCtxDestroy(c), 0u);
  }
  static std::vector<uint8_t> bytes(const GrmCtxHandle* c) { return {c->image, c->image + c->imageSize}; }
  static uint32_t word(const GrmCtxHandle* c, uint32_t offset) { return grm::ctxImageWord(c->image, offset); }
  // The successor states of a state, from the image's tables.
  static std::vector<uint32_t> successors(const GrmCtxHandle* c, uint32_t state) {
    const uint32_t S = c->stateCount;
    const uint8_t* starts = c->image + c->tableOffsets[kGrmCtxTransitionStarts];
    const uint8_t* list = c->image + c->tableOffsets[kGrmCtxSuccessors];
    std::vector<uint32_t> out;
    // Start values are biased by S + 1, the number of words in the starts table, and the bias
    // comes off to index the list: with S = 4, a start of 5 reads entry 0. Two equal neighbouring
    // starts mean no successors.
    for (uint32_t t = grm::ctxImageWord(starts, 4 * state); t < grm::ctxImageWord(starts, 4 * (state + 1)); ++t)
      out.push_back(grm::ctxImageWord(list, 4 * (t - (S + 1))));
    return out;
  }
  static std::u16string text(const GrmCtxHandle* c, uint32_t state) {
    const char16_t* t = nullptr;
    EXPECT_EQ(GrmCtxGetStateText(const_cast<GrmCtxHandle*>(c), state, &t), 0u);
    // A null text reads as an empty string.
    return t ? t : u"";
  }

  std::vector<GrmHandle*> grammars;
  std::vector<GrmCtxHandle*> contexts;
};

}  // namespace qtest
