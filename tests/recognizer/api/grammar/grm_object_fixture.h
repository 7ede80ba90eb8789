#pragma once
// Grammar objects for the API tests: EngineModeGrammar objects made over
// the engine factory's parser factory, or over one whose archive parser is
// a BnfParser, with the grammar fixture's resource record, lexicon and
// message log; every object made is deleted after the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/parser/sapi5_parser.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {

// A parser factory that records its calls; its archive parser (owner 1) is
// a BnfParser when `bnfArchive` is set, every other parser a Sapi5Parser.
struct TestParserFactory {
  struct Call {
    uint32_t kind;
    uintptr_t owner;
  };
  const ParserFactoryIface* iface;  // first: the interface's offset is 0
  bool bnfArchive = false;
  QxResult failure = 0;  // answered instead of a parser when set
  std::vector<Call> calls;

  TestParserFactory();
  const void* parsers() const { return &iface; }
};

inline constexpr const char kDataVersion[] = "838860801";

class GrmObjectTest : public GrammarTest {
 protected:
  void TearDown() override;

  // Constructs an EngineModeGrammar named `name` (null: no header) over the
  // fixture's parsers and lexicon; *out keeps the storage whatever the
  // outcome, the fixture deletes it on success.
  QxResult construct(EngineModeGrammar** out, const char16_t* name = u"g", LngObject* language = nullptr,
                     const char* dataVersion = kDataVersion, uint32_t options = 0);
  EngineModeGrammar* make(const char16_t* name = u"g", LngObject* language = nullptr,
                          const char* dataVersion = kDataVersion);
  // Deletes an object now (it leaves the fixture's list).
  QxResult destroy(EngineModeGrammar* o);

  // The object's Grm interface, reached by its id.
  static const GrmIface* grm(EngineModeGrammar* o) {
    auto* iface = ooc::interfaceOf(o, kGrmInterfaceId);
    return iface ? ooc::interfaceTable<GrmIface>(iface) : nullptr;
  }
  QxResult define(EngineModeGrammar* o, const char16_t* rule, RuleDescription& d, uint32_t flags = kGrmRuleRoot) {
    return grm(o)->DefineRule(o, lexicon.lex(), rule, d.desc(), flags);
  }
  static GrmRule* rule(EngineModeGrammar* o, const char16_t* name);
  // The rule's body as network_text's listing.
  static std::string body(EngineModeGrammar* o, const char16_t* name);

  TestParserFactory parsers;
  std::vector<EngineModeGrammar*> objects;
};

}  // namespace qtest
