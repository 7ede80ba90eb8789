/*
 * Builds, tracks and deletes the EngineModeGrammar objects of the API tests. construct allocates
 * the storage and runs the constructor with the fixture's parser factory, whose one operation logs
 * the call, then fails, makes a BnfParser or passes on to the engine's factory. make lists its
 * successes in objects, and TearDown deletes those before the base fixture goes, because they were
 * built over its lexicon and message log.
 */
#include "tests/recognizer/api/grammar/grm_object_fixture.h"

#include <algorithm>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/store/grm_store.h"
#include "tests/recognizer/grammar/network_text.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {

QxResult createParser(void* factory, uint32_t kind, uintptr_t owner, void** parser) {
  auto* self = static_cast<TestParserFactory*>(factory);
  // Logged before the failure check, so a refused call is counted too.
  self->calls.push_back({kind, owner});
  if (self->failure) return self->failure;
#if !QX_EDITION_CE5
  if (self->bnfArchive && owner == kParserOwnerArchive) {
    void* p = HeapObject__Alloc(qtest::objectHeap(), sizeof(BnfParser));
    if (!p) return qx::result(0x8760200A);
    BnfParser_Con(p, owner);
    *parser = p;
    return 0;
  }
#endif
#if QX_EDITION_CE5
  // The CE 5 engine factory makes its parsers on its own heap (its word 1).
  static HeapObject engineFactory{};
  engineFactory.heap = qtest::objectHeap();
  return Sapi5Factory_CreateParser(&engineFactory, kind, owner, parser);
#else
  return Sapi5Factory_CreateParser(nullptr, kind, owner, parser);
#endif
}

const ParserFactoryIface kTestParsers = [] {
  ParserFactoryIface t{};
  t.CreateParser = createParser;
  return t;
}();

}  // namespace

TestParserFactory::TestParserFactory() : iface(&kTestParsers) {}

void GrmObjectTest::TearDown() {
  // An object that a grammar context still uses refuses deletion, so a test must destroy its
  // contexts before it ends.
  for (EngineModeGrammar* o : objects) EXPECT_EQ(HeapObject__Delete(o), 0u);
  objects.clear();
  GrammarTest::TearDown();
}

QxResult GrmObjectTest::construct(EngineModeGrammar** out, const char16_t* name, LngObject* language,
                                  const char* dataVersion, uint32_t options) {
  *out = static_cast<EngineModeGrammar*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EngineModeGrammar)));
  if (!*out) return qx::result(0x8760200A);
  const Sapi5GrammarHeader header{kSapi5DescKind, name};
  int owner = 0;
  return EngineModeGrammar_Con(*out, &owner, rsrc, language, parsers.parsers(), dataVersion, lexicon.lex(),
                               name ? &header : nullptr, 0, options, &GrammarTest::logMessage, this);
}

EngineModeGrammar* GrmObjectTest::make(const char16_t* name, LngObject* language, const char* dataVersion) {
  EngineModeGrammar* o = nullptr;
  const QxResult r = construct(&o, name, language, dataVersion);
  EXPECT_EQ(r, 0u);
  if (r != 0) {
    // The caller of construct owns the storage after a failure, and it is not in objects yet, so
    // it has to be freed here.
    heap_Free(qtest::objectHeap(), o);
    return nullptr;
  }
  objects.push_back(o);
  return o;
}

QxResult GrmObjectTest::destroy(EngineModeGrammar* o) {
  const QxResult r = HeapObject__Delete(o);
  // A refused delete keeps the object listed, so TearDown tries it again.
  if (r == 0) std::erase(objects, o);
  return r;
}

GrmRule* GrmObjectTest::rule(EngineModeGrammar* o, const char16_t* name) {
  GrmRule* r = nullptr;
  return GrmFindRule(o->grm.grammar, name, &r) == 0 ? r : nullptr;
}

std::string GrmObjectTest::body(EngineModeGrammar* o, const char16_t* name) {
  const GrmRule* r = rule(o, name);
  return r ? listing(r->nodes, r->nodeCount) : "no rule";
}

}  // namespace qtest
