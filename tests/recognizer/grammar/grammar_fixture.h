#pragma once
// A resource record and the object framework started, a message log behind
// the grammar callback, a parser whose Parse runs the test's own code, and a
// lexicon of the test's own that answers from a table of texts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "platform/plat_heap.h"
#include "recognizer/framework/ptr_containers.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "tests/recognizer/grammar/rule_text_parser.h"
#include "tests/runtime/resource_fixture.h"

namespace qtest {

// Answers a request whose bytes are a table key with the table's records
// of the kinds in the mask; logs every request as {kind, mask, bytes}.
struct TableLexicon {
  struct Answer {
    uint32_t kind;
    std::string bytes;
  };
  struct Request {
    uint32_t kind, mask, tag;
    std::string bytes;
  };
  const LexIface* iface;  // first: the interface's offset is 0
  std::map<std::string, std::vector<Answer>> table;
  std::vector<Request> requests;
  QxResult failure = 0;  // answered instead of looking up when set

  TableLexicon();
  const void* lex() const { return &iface; }
  static std::string text(const std::u16string& s) {  // a kind-8 request's bytes
    return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
  }
};

class GrammarTest : public ResourceTest {
 protected:
  static constexpr bool kHeapIsTracked = !QX_EDITION_CE5;
  size_t liveBlocks() const {
    return kHeapIsTracked ? plat::heapBlockCount(static_cast<const plat::Heap*>(heap)) : 0;
  }
  void SetUp() override;
  void TearDown() override;

  // Opens through the test parser when `parse` is given, else without one.
  QxResult open(GrmHandle** g, std::function<QxResult(GrmHandle*)> parse, uint32_t options = 0,
                bool withCallback = true);
  GrmHandle* openEmpty(uint32_t options = 0);
  // Opens a grammar written in the rule text notation (rule_text_parser.h).
  QxResult openText(GrmHandle** g, const std::u16string& text, uint32_t options = 0);
  // GrmDefineRule through the rule text parser with the fixture's lexicon.
  QxResult define(GrmHandle* g, const char16_t* name, const std::u16string& body, uint32_t flags = 0);
  void close(GrmHandle*& g) { ASSERT_EQ(GrmClose(&g), 0u); }
  // Runs `make` with its nth allocation failing, n = 1, 2, ... until it
  // succeeds (at most `limit` times): each failure is out of memory, and
  // once the grammar it handed out (if any) is closed no block is left.
  void expectEachFailedAllocationCleanedUp(const std::function<QxResult(GrmHandle**)>& make, int limit);

  static QxResult logMessage(const char16_t* message, void* context);
  std::string lastMessage() const { return messages.empty() ? std::string() : messages.back(); }

  std::vector<std::string> messages;
  QxResult callbackAnswer = 0;
  TableLexicon lexicon;
  RuleTextParser rules{};
  std::function<QxResult(GrmHandle*)> parseBody;
  uint8_t language[128] = {};
};

// An empty grammar opened without compilation, closed after the test.
class OpenGrammarTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    g = openEmpty(kGrmNoCompile);
  }
  void TearDown() override {
    if (g) close(g);
    GrammarTest::TearDown();
  }
  GrmHandle* g = nullptr;
};

std::string narrow(const char16_t* s);

}  // namespace qtest
