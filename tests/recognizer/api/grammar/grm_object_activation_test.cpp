// The grammar object switching rules in a context: through a context and a
// recognizer of the test's own, which hand out the grammar context and
// record the notices.
#include <string>
#include <vector>

#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"
#include "recognizer/grammar/context/grm_context.h"
#include "tests/recognizer/api/grammar/grm_object_fixture.h"

namespace qtest {
namespace {

// Marks an arc that both begins and ends its rule, as the one-word rules here need.
constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;

// A context with its CtxGrm and Ctx interfaces over a grammar context.
struct FakeContext {
  const CtxGrmIface* ctxGrm;  // first: its offset is 0
  // The second interface does not sit at the start of the object, so its table carries the offset
  // that leads from this field back to the FakeContext.
  const CtxIface* ctx;
  GrmCtxHandle* grammarContext = nullptr;
  // Counts how often the grammar context was handed out; TearDown expects released to match it.
  int given = 0;
  int released = 0;

  FakeContext();
  // An interface pointer is the address of the field that holds the table pointer, not the table
  // itself.
  const void* iface() const { return &ctxGrm; }
};

#if !QX_EDITION_CE5
const void* getCtx(void* context) { return &static_cast<FakeContext*>(context)->ctx; }
#endif
GrmCtxHandle* getGrammarContext(void* context) {
  auto* c = static_cast<FakeContext*>(context);
  ++c->given;
  return c->grammarContext;
}
QxResult releaseGrammarContext(void* context, GrmCtxHandle* grammarContext) {
  auto* c = static_cast<FakeContext*>(context);
  EXPECT_EQ(grammarContext, c->grammarContext);
  ++c->released;
  return 0;
}

// The CE 6 grammar object reaches the grammar context through CtxGrm's
// GetCtx and then Ctx; the CE 5 CtxGrm carries the Ctx methods itself.
const CtxGrmIface kCtxGrm = [] {
  // Methods not set here stay null, so these tables also show which context methods the grammar
  // object is expected to call. The offset stays 0, which fits ctxGrm as the first field.
  CtxGrmIface t{};
#if QX_EDITION_CE5
  t.GetGrammarContext = getGrammarContext;
  t.ReleaseGrammarContext = releaseGrammarContext;
#else
  t.GetCtx = getCtx;
#endif
  return t;
}();
const CtxIface kCtx = [] {
  CtxIface t{};
  t.GetGrammarContext = getGrammarContext;
  t.ReleaseGrammarContext = releaseGrammarContext;
  t.offset = offsetof(FakeContext, ctx);
  return t;
}();

// Defined down here because the constructor needs the two tables, while kCtx needs the complete
// struct for its offsetof.
FakeContext::FakeContext() : ctxGrm(&kCtxGrm), ctx(&kCtx) {}

// A recognizer that records each notice as "method names..." with the
// interfaces it was given.
struct FakeRecognizer {
  struct Notice {
    std::string text;
    const void* grm;
    const void* ctxGrm;
  };
  const RecNotifyIface* iface;
  std::vector<Notice> notices;
  // What each notice returns to the grammar object; a test sets a failing status here to see how
  // it is passed on.
  QxResult answer = 0;

  FakeRecognizer();
  const void* recNotify() const { return &iface; }
  // Joins the method and the rule names with spaces: Activate with the one name <R2> is noted as
  // "Activate <R2>". The notices for all rules bring no names, so their text is the method alone.
  QxResult note(const char* method, const void* grm, const void* ctxGrm, const char16_t* const* names = nullptr,
                uint32_t count = 0) {
    std::string text = method;
    for (uint32_t i = 0; i < count; ++i) text.append(" ").append(narrow(names[i]));
    notices.push_back({text, grm, ctxGrm});
    return answer;
  }
};

FakeRecognizer* rec(void* object) { return static_cast<FakeRecognizer*>(object); }
QxResult onActivateAll(void* r, const void* grm, const void* ctxGrm) {
  return rec(r)->note("ActivateAll", grm, ctxGrm);
}
QxResult onDeactivateAll(void* r, const void* grm, const void* ctxGrm) {
  return rec(r)->note("DeactivateAll", grm, ctxGrm);
}
QxResult onActivate(void* r, const void* grm, const void* ctxGrm, const char16_t* const* names, uint32_t count) {
  return rec(r)->note("Activate", grm, ctxGrm, names, count);
}
QxResult onDeactivate(void* r, const void* grm, const void* ctxGrm, const char16_t* const* names, uint32_t count) {
  return rec(r)->note("Deactivate", grm, ctxGrm, names, count);
}

const RecNotifyIface kRecNotify = [] {
  RecNotifyIface t{};
  t.OnGrmActivateAllRules = onActivateAll;
  t.OnGrmDeactivateAllRules = onDeactivateAll;
  t.OnGrmActivateRules = onActivate;
  t.OnGrmDeactivateRules = onDeactivate;
  return t;
}();

FakeRecognizer::FakeRecognizer() : iface(&kRecNotify) {}

// Gives the grammar object o three one-word rules and a real grammar context over its grammar.
// Switches therefore take effect and can be read back with enabled, while the fake context and
// recognizer record the calls made on them.
class GrmObjectActivationTest : public GrmObjectTest {
 protected:
  void SetUp() override {
    GrmObjectTest::SetUp();
    lexicon.table[TableLexicon::text(u"yes")] = {{2, "su"}};
    o = make();
    for (const char16_t* name : {u"<R1>", u"<R2>"}) {
      RuleDescription d;
      d.wordArc(d.word(u"yes"), kBoth, 1);
      ASSERT_EQ(define(o, name, d), 0u);
    }
    RuleDescription inner;
    inner.wordArc(inner.word(u"yes"), kBoth, 2);
    ASSERT_EQ(define(o, u"<R3>", inner, 0), 0u);  // not top level: not activatable
    void* image = nullptr;
    // Created after the rules are defined, over the one grammar of o. The fake context then lends
    // out this handle.
    ASSERT_EQ(GrmCtxCreate(rsrc, 1, &o->grm.grammar, 1, 0, 0, nullptr, nullptr, &image, &context.grammarContext),
              0u);
  }
  void TearDown() override {
    // Holds for failed switches too: each time the grammar context was taken it must have been
    // given back.
    EXPECT_EQ(context.given, context.released);
    if (context.grammarContext) {
      // The grammar context was made over the grammar of o, so it goes before the base fixture
      // cleans up.
      EXPECT_EQ(GrmCtxDestroy(context.grammarContext), 0u);
    }
    GrmObjectTest::TearDown();
  }
  // Asks the grammar object which rules are on in this context. The names are copied before
  // FreeRuleIds takes the array back.
  std::vector<std::string> enabled() {
    const char16_t** ids = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(grm(o)->GetRuleIds(o, context.iface(), 0, &ids, &count), 0u);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(narrow(ids[i]));
    EXPECT_EQ(grm(o)->FreeRuleIds(o, ids), 0u);
    return out;
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : recognizer.notices) {
      // Beyond the text, a notice must carry the grammar's own interface and the very context
      // interface the caller passed in.
      EXPECT_EQ(n.grm, &o->grm.grmIface);
      EXPECT_EQ(n.ctxGrm, context.iface());
      out.push_back(n.text);
    }
    return out;
  }

  EngineModeGrammar* o = nullptr;
  FakeContext context;
  FakeRecognizer recognizer;
};

TEST_F(GrmObjectActivationTest, EachSwitchIsNoticed) {
  const GrmIface* m = grm(o);
  // The two top-level rules start out enabled; <R3> is missing because it was defined without the
  // top-level flag.
  EXPECT_EQ(enabled(), (std::vector<std::string>{"<R1>", "<R2>"}));
  ASSERT_EQ(m->DeactivateAllRules(o, context.iface(), recognizer.recNotify()), 0u);
  EXPECT_EQ(enabled(), std::vector<std::string>{});
  const char16_t* second[] = {u"<R2>"};
  ASSERT_EQ(m->ActivateRules(o, context.iface(), second, 1, recognizer.recNotify()), 0u);
  EXPECT_EQ(enabled(), std::vector<std::string>{"<R2>"});
  ASSERT_EQ(m->ActivateAllRules(o, context.iface(), recognizer.recNotify()), 0u);
  EXPECT_EQ(enabled(), (std::vector<std::string>{"<R1>", "<R2>"}));
  // Named against the order of definition on purpose of the last notice below: it must list the
  // names as the caller gave them, "<R2> <R1>".
  const char16_t* both[] = {u"<R2>", u"<R1>"};
  ASSERT_EQ(m->DeactivateRules(o, context.iface(), both, 2, recognizer.recNotify()), 0u);
  EXPECT_EQ(enabled(), std::vector<std::string>{});
  EXPECT_EQ(notices(),
            (std::vector<std::string>{"DeactivateAll", "Activate <R2>", "ActivateAll", "Deactivate <R2> <R1>"}));
}

TEST_F(GrmObjectActivationTest, FailedSwitchIsNotNoticed) {
  const GrmIface* m = grm(o);
  const char16_t* inner[] = {u"<R3>"};
  EXPECT_EQ(m->ActivateRules(o, context.iface(), inner, 1, recognizer.recNotify()), grm::kCtxRuleNotActivatable);
  const char16_t* unknown[] = {u"<none>"};
  EXPECT_EQ(m->DeactivateRules(o, context.iface(), unknown, 1, recognizer.recNotify()), grm::kCtxRuleUnknown);
  EXPECT_TRUE(recognizer.notices.empty());
  // Both refused calls had already taken the grammar context, and both gave it back.
  EXPECT_EQ(context.released, 2);
  // A notice that fails is the call's answer; the switch stays made.
  recognizer.answer = 0x85F02100;
  EXPECT_EQ(m->DeactivateAllRules(o, context.iface(), recognizer.recNotify()), 0x85F02100u);
  EXPECT_EQ(enabled(), std::vector<std::string>{});
  // Without a recognizer to tell, only the switch.
  EXPECT_EQ(m->ActivateAllRules(o, context.iface(), nullptr), 0u);
  EXPECT_EQ(enabled(), (std::vector<std::string>{"<R1>", "<R2>"}));
  // The two refused switches and the one made without a recognizer left no notice, so the failing
  // DeactivateAll stands alone.
  EXPECT_EQ(notices(), std::vector<std::string>{"DeactivateAll"});
}

}  // namespace
}  // namespace qtest
