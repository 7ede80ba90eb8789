// The engine factory's ParserFactory method.
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/parser/sapi5_parser.h"
#include "runtime/qx_heap.h"

extern "C" QxResult Sapi5Factory_CreateParser(void*, uint32_t, uintptr_t owner, void** parser) {
  void* p = HeapObject__Alloc(OOC_GetHeap(), sizeof(Sapi5Parser));
  if (!p) return qx::result(0x8760200A);
  const QxResult r = Sapi5Parser_Con(p, owner);
  if (r != 0) {
    heap_Free(OOC_GetHeap(), p);
    return r;
  }
  *parser = p;
  return 0;
}
