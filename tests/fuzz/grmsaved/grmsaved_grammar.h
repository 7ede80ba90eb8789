#pragma once
// What the saved-grammar fuzzer and its seed writer share: the binary
// grammar fuzzer's resource record, a parser factory whose archive parser
// is a BnfParser (so that grammar objects save), the data version, and
// grammar objects made and deleted on the shared heap.
#include <cstdint>

#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_saved_grammar.h"
#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"
#include "tests/fuzz/bnf/bnf_grammar.h"
#include "tests/recognizer/object_heap.h"

namespace fuzzsaved {

inline constexpr char kDataVersion[] = "838860801";

// The binary grammar fuzzer's resource record.
inline ResourceHandle resource() { return fuzzbnf::resource(); }

inline QxResult createParser(void* factory, uint32_t kind, uintptr_t owner, void** parser) {
  if (owner != kParserOwnerArchive) return Sapi5Factory_CreateParser(factory, kind, owner, parser);
  void* p = HeapObject__Alloc(qtest::objectHeap(), sizeof(BnfParser));
  if (!p) return qx::result(0x8760200A);
  BnfParser_Con(p, owner);
  *parser = p;
  return 0;
}

inline const void* parsers() {
  static const ParserFactoryIface table = {createParser, 0};
  static const ParserFactoryIface* const field = &table;
  return &field;
}

inline EngineModeGrammar* storage() {
  return static_cast<EngineModeGrammar*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EngineModeGrammar)));
}

// A grammar object over a saved grammar, or null (its storage freed).
inline EngineModeGrammar* restore(const void* block, size_t length) {
  EngineModeGrammar* o = storage();
  if (o && EngineModeGrammar_ConBinary(o, nullptr, resource(), nullptr, parsers(), kDataVersion, block, length,
                                       nullptr, nullptr) != 0) {
    heap_Free(qtest::objectHeap(), o);
    return nullptr;
  }
  return o;
}

}  // namespace fuzzsaved
