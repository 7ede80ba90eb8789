// The CE 5 edition's grammar section: opened with the grammar, locked
// around the operations that change a grammar or hand out its content, and
// the memory reports of that edition's open.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5

#include <functional>

#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"
#include "tests/recognizer/grammar/section_probe.h"

namespace qtest {
namespace {

// What srvspi_SecLock and srvspi_SecUnlock answer for a section that is not
// a live plain section.
const QxResult kSectionRefused = qx::result(0x80106008);

// A section the runtime refuses while this lives: its magic word cleared.
struct BrokenSection {
  explicit BrokenSection(GrmHandle* g) : g(g), magic(g->section.magic) { g->section.magic = 0; }
  ~BrokenSection() { g->section.magic = magic; }
  GrmHandle* g;
  uint32_t magic;
};

// A parser whose Archive runs the test's code.
struct ArchiveParser {
  GrmParser base;
  std::function<QxResult(GrmHandle*)>* archive;
};

QxResult archiveSlot(void* parser, GrmHandle* g, void*, uint32_t*, uint32_t) {
  return (*static_cast<ArchiveParser*>(parser)->archive)(g);
}

GrmParserSubclass archiveParserClass;

void setUpArchiveParserClass(void* parser) {
  ooc5::beginSetup(&archiveParserClass, sizeof archiveParserClass, parser, sizeof(GrmParserClass),
                   sizeof(ArchiveParser), "ArchiveParser", GrmParser_Term);
  archiveParserClass.parser.parser.Archive = archiveSlot;
}

class GrmSectionTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    ASSERT_EQ(openText(&g, u"1 <a> = x | y", kGrmAllRulesModifiable), 0u);
    ASSERT_EQ(GrmParser_Con(&archiver, 0), 0u);
    ooc5::installClass(&archiver, &archiveParserClass, setUpArchiveParserClass);
    archiver.archive = &archive;
    messages.clear();
  }
  void TearDown() override {
    if (g) close(g);
    GrammarTest::TearDown();
  }

  // Every operation that runs with the section locked, each over rule <a>
  // or its word x.
  struct Operation {
    const char* name;
    std::function<QxResult()> run;
  };
  std::vector<Operation> operations() {
    static const std::u16string z = u"z";
    return {
        {"archive", [this] { return GrmArchive(g, &archiver, nullptr, &size, 0); }},
        {"define rule", [this] { return define(g, u"<b>", z); }},
        {"add to rule",
         [this] { return GrmAddToRule(g, &rules, lexicon.lex(), u"<a>", z.data(), textBytes(z)); }},
        {"remove from rule", [this] { return GrmRemoveFromRule(g, &rules, u"<a>", u"x", 2); }},
        {"clear rule", [this] { return GrmClearRule(g, u"<a>"); }},
        {"rule content", [this] { return GrmGetRuleContent(g, &rules, u"<none>", nullptr, &size, 0); }},
        {"clear pronunciations", [this] { return GrmClearWordPronunciations(g, u"x", 0); }},
        {"add pronunciation", [this] { return GrmAddWordPronunciation(g, u"x", 0, nullptr); }},
    };
  }

  GrmHandle* g = nullptr;
  ArchiveParser archiver{};
  std::function<QxResult(GrmHandle*)> archive = [](GrmHandle*) { return QxResult(0); };
  uint32_t size = 0;
};

TEST_F(GrmSectionTest, EveryGrammarOwnsASection) {
  EXPECT_EQ(g->section.magic, qx::kSectionMagic);
  EXPECT_EQ(srvspi_SecValidate(g->section, 0x08171973), 0u);
  EXPECT_FALSE(sectionTakenElsewhere(g));
}

// A section that cannot be locked: the operation changes nothing, reports
// it and answers the lock's failure (or the callback's failing answer).
TEST_F(GrmSectionTest, AnOperationWhoseSectionCannotBeLockedDoesNothing) {
  const GrmRule* a = g->rules[0];
  const uint32_t records = g->words[0]->recordCount;
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    messages.clear();
    {
      BrokenSection broken(g);
      EXPECT_EQ(op.run(), kSectionRefused);
      callbackAnswer = 0x82100042;
      EXPECT_EQ(op.run(), 0x82100042u);
      callbackAnswer = 0;
    }
    EXPECT_EQ(messages, std::vector<std::string>(2, "Couldn't lock grammar."));
    EXPECT_EQ(g->ruleCount, 1u);
    EXPECT_EQ(a->nodeCount, 2u);
    EXPECT_EQ(a->defined, 1u);
    EXPECT_EQ(g->words[0]->recordCount, records);
    EXPECT_EQ(g->editing, 0u);
  }
}

// Each operation holds the section while it works (here: while it reports
// a refusal, or while the parser archives) and gives it back.
TEST_F(GrmSectionTest, OperationsHoldTheSectionWhileTheyWork) {
  struct Seen {
    const GrmHandle* g;
    std::vector<bool> held;
  } seen{g, {}};
  g->callback = [](const char16_t*, void* context) {
    auto* s = static_cast<Seen*>(context);
    s->held.push_back(sectionTakenElsewhere(s->g));
    return QxResult(0);
  };
  g->callbackContext = &seen;
  archive = [&](GrmHandle* gr) {
    GrmReportMessage(gr, u"archiving");
    return QxResult(0);
  };
  g->contextUseCount = 1;  // the changes are refused with a report
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    seen.held.clear();
    op.run();
    EXPECT_EQ(seen.held, std::vector<bool>{true});
    EXPECT_FALSE(sectionTakenElsewhere(g));
  }
  g->contextUseCount = 0;
}

TEST_F(GrmSectionTest, ArchiveReportsASectionItCannotUnlock) {
  // The parser spoils the section while the archive holds it.
  uint32_t magic = 0;
  QxResult answer = 0;
  archive = [&](GrmHandle* gr) {
    magic = gr->section.magic;
    gr->section.magic = 0;
    return answer;
  };
  for (QxResult archived : {QxResult(0), QxResult(0x82401234)}) {
    SCOPED_TRACE(archived);
    messages.clear();
    answer = archived;
    EXPECT_EQ(GrmArchive(g, &archiver, nullptr, &size, 0), archived ? archived : kSectionRefused);
    EXPECT_EQ(messages, std::vector<std::string>{"Couldn't unlock grammar."});
    g->section.magic = magic;
    EXPECT_EQ(srvspi_SecUnlock(g->section), 0u);  // still held
  }
}

// The record, the section's lock record, the lock and the format name, in
// that order: a section that cannot be opened is reported as an internal
// error, running out of memory otherwise as such.
TEST_F(GrmSectionTest, OpenReportsItsSectionAndRunningOutOfMemory) {
  struct Case {
    int nth;
    const char* message;
  } cases[] = {
      {1, "Memory Allocation Error.\n"},
      {2, "Internal error in initializing grammar."},
      {3, "Internal error in initializing grammar."},
      {4, "Memory Allocation Error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    messages.clear();
    GrmHandle* opened = nullptr;
    failNextAllocation(c.nth);
    const QxResult r = open(&opened, nullptr);
    plat::faults::reset();
    EXPECT_TRUE(grm::failed(r));
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
  // Without a callback the failure still comes back.
  GrmHandle* opened = nullptr;
  failNextAllocation(1);
  EXPECT_EQ(open(&opened, nullptr, 0, false), grm::kGrmNoMemory);
}

TEST_F(GrmSectionTest, ARuleListThatCannotGrowIsReported) {
  GrmRule* r = nullptr;
  failNextAllocation(3);  // after the record and its name
  EXPECT_EQ(GrmCreateRule(g, u"<b>", &r), grm::kGrmNoMemory);
  EXPECT_EQ(messages, std::vector<std::string>{"Memory Allocation Error.\n"});
  messages.clear();
  failNextAllocation(1);  // the record itself
  EXPECT_EQ(GrmCreateRule(g, u"<b>", &r), grm::kGrmNoMemory);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(g->ruleCount, 1u);
}

// Every allocation of an open with a compiled rule failing in turn: the
// open fails as a failed parse, or as out of memory with the report of it
// or of a section that cannot be opened.
TEST_F(GrmSectionTest, EachFailedAllocationOfAnOpenIsReported) {
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    messages.clear();
    GrmHandle* opened = nullptr;
    failNextAllocation(nth);
    const QxResult r = openText(&opened, u"1 <r> = hello | world", kGrmMinimize);
    plat::faults::reset();
    const bool kept = opened != nullptr;
    if (opened) close(opened);
    if (r == 0) break;
    if (r == grm::kGrmParseFailed) {
      EXPECT_FALSE(kept);
    } else {
      EXPECT_TRUE(grm::outOfMemory(r)) << std::hex << r;
      EXPECT_TRUE(lastMessage() == "Memory Allocation Error.\n" ||
                  lastMessage() == "Internal error in initializing grammar.")
          << lastMessage();
    }
    ASSERT_LT(nth, 200);
  }
}

}  // namespace
}  // namespace qtest

#endif  // QX_EDITION_CE5
