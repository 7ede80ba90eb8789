#pragma once
// ParserFactory: the one-method interface through which a grammar object
// has its grammar parsers made. The engine factory's answers a new
// Sapi5Parser over `owner` for any kind; the grammar object asks with kind
// 0 and owner 0 for its definition parser, owner 1 for its archive parser.
// The parser is a heap object the caller deletes with HeapObject__Delete.
#include <cstdint>

#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

extern "C" {

enum : uintptr_t { kParserOwnerDefinition = 0, kParserOwnerArchive = 1 };

typedef struct ParserFactoryIface {
#if QX_EDITION_CE5
  uintptr_t offset;  // this edition's tables lead with it
#endif
  QxResult (*CreateParser)(void* factory, uint32_t kind, uintptr_t owner, void** parser);
#if !QX_EDITION_CE5
  uintptr_t offset;
#endif
} ParserFactoryIface;

}  // extern "C"

extern "C" {

// The engine factory's CreateParser: a new Sapi5Parser on the shared heap
// over `owner`, whatever the kind; out of memory 0x8760200A, with nothing
// stored. The factory object is not read.
QxResult Sapi5Factory_CreateParser(void* factory, uint32_t kind, uintptr_t owner, void** parser);

}  // extern "C"
