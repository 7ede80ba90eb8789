// The engine factory's ParserFactory method.
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/parser/sapi5_parser.h"
#include "runtime/qx_heap.h"

// Allocates a Sapi5Parser, constructs it over owner and stores it only on success, freeing the
// storage if construction fails; the CE5 edition also refuses a null parser and clears *parser
// first.
extern "C" QxResult Sapi5Factory_CreateParser(void* factory, uint32_t, uintptr_t owner, void** parser) {
  if constexpr (qx::kCe5) {
    if (!parser) return qx::result(0x85F02006);
    *parser = nullptr;
  }
  void* p = ooc::alloc(factory, sizeof(Sapi5Parser));
  if (!p) return qx::kCe5 ? qx::result(0x85F0200A) : qx::result(0x8760200A);
  const QxResult r = Sapi5Parser_Con(p, owner);
  if (r != 0) {
    heap_Free(ooc::heapOf(factory), p);
    return r;
  }
  *parser = p;
  return 0;
}
