// The grammar compiler's generic result words as each edition writes them:
// the CE 5 edition's generic numbers (null pointers, short buffers, running
// out of memory) are one higher; its component numbers are the same.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/result/grm_result.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using GrmResultWordsTest = OpenGrammarTest;

// Each row provokes one generic failure and holds both editions' words for it, such as 0x8210a006
// and 0x8210a007 for a null grammar. Rows that need a failing allocation name which one, counted
// from the start of the call.
TEST_F(GrmResultWordsTest, GenericNumbersAreOneHigherInTheCe5Edition) {
  GrmRule* rule = nullptr;
  ASSERT_EQ(GrmCreateRule(g, u"<a>", &rule), 0u);
  rule->defined = 1;
  GrmWord* word = nullptr;
  ASSERT_EQ(GrmAddWord(g, u"w", nullptr, 0, 0, 1, &word), 0u);
  struct Case {
    const char* what;
    int failingAllocation;  // 0: none
    std::function<QxResult()> call;
    QxResult ce6, ce5;
  };
  const Case cases[] = {
      {"null grammar", 0, [] { return GrmClose(nullptr); }, 0x8210a006, 0x8210a007},
      {"short buffer", 0,
       [&] {
         // The size tells the call that the buffer holds a single element, which is too little for
         // the name <a> created above.
         uint32_t size = 1, count = 0;
         char buffer[1];
         return GrmGetRuleNames(g, buffer, 0, &size, &count);
       },
       0x8210a009, 0x8210a00a},
      {"no memory for a word", 1,
       [&] {
         // The text v is not in the grammar yet, so adding it has to allocate, and the first
         // allocation is the one that fails.
         GrmWord* added = nullptr;
         return GrmAddWord(g, u"v", nullptr, 0, 0, 1, &added);
       },
       0x8210a00a, 0x8210a00b},
      {"no memory for a tag", 1,
       [&] {
         GrmTag* tag = nullptr;
         return GrmCreateTag(g, u"t", &tag);
       },
       0x8211e00a, 0x8211e00b},
      {"null context", 0, [] { return GrmCtxDestroy(nullptr); }, 0x82106006, 0x82106007},
      {"no memory for a context", 1,
       [&] {
         GrmCtxHandle* c = nullptr;
         return GrmCtxCreate(rsrc, 1, &g, 1, 0, kGrmCtxResolveOnly, nullptr, nullptr, nullptr, &c);
       },
       0x8210600a, 0x8210600b},
      {"no memory to minimise", 0,
       [&] {
         // A network of one loose node, which a failed minimisation leaves
         // to the caller.
         auto** nodes = static_cast<GrmNode**>(heap_Alloc(heap, sizeof(GrmNode*)));
         nodes[0] = grm::newNode(g, reinterpret_cast<GrmItem*>(word), kGrmNodeInitial | kGrmNodeFinal);
         uint32_t count = 1;
         // The failure is armed here and not by the loop, which is why the row says 0: the node
         // array and the node above need memory themselves and would otherwise use it up.
         failNextAllocation(1);
         const QxResult r = GrmFsmMinimize(heap, &nodes, &count);
         plat::faults::reset();
         // The failed call has left the array and its node with the caller, so both are freed
         // here, after the reset and before the result is returned.
         grm::freeNode(g, nodes[0]);
         heap_Free(heap, nodes);
         return r;
       },
       0x84a4200a, 0x84a4200b},
      {"null result", 0, [] { return GrmResDestroy(nullptr); }, 0x82112006, 0x82112007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.failingAllocation) failNextAllocation(c.failingAllocation);
    const QxResult r = c.call();
    // Reset after every row, also when the call succeeded or never allocated, so that a failure
    // still armed cannot strike the next row.
    plat::faults::reset();
    EXPECT_EQ(r, qx::kCe5 ? c.ce5 : c.ce6);
  }
}

}  // namespace
}  // namespace qtest
