#pragma once
// BnfParser: the grammar parser that restores a whole grammar from a binary
// grammar buffer and archives a grammar into one. The buffer holds a mark
// (u16 0x1002 and the string encoding), a header of ten u32 words (total
// size, minimised, modifiable, spelling and the counts of words,
// pronunciation entries, tags, names, rules and entries), the grammar's
// texts and language block, the root rule's index, the boundary and
// garbage records, the lists, the rule bodies and the grammar network, all
// in 32-bit words of the writer's byte order, every variable part ending on
// a 4-byte boundary. Items and successors are referred to by their
// positions in their lists. The reader takes UTF-16 buffers in this
// machine's order only; it checks every count against the bytes left and
// every kind and index before use, and refuses anything else as not a
// binary grammar. The CE 5 edition has no binary grammar.
#include "recognizer/grammar/store/grm_parser.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_memblock.h"

#if !QX_EDITION_CE5

namespace bnf {

inline constexpr QxResult kNullGrammar = qx::result(0x8240a006);
inline constexpr QxResult kNoMemory = qx::result(0x8240a00a);
inline constexpr QxResult kNotBinary = 0x82409452;
inline constexpr QxResult kSizeCheck = 0x82409453;
inline constexpr QxResult kLanguageMismatch = 0x8240b45b;

inline constexpr uint16_t kMark = 0x1002;
inline constexpr uint32_t kNoRootRule = 0xFFFFFFFFu;

enum Encoding : uint16_t { kUtf8 = 1, kUtf16 = 2, kUtf32 = 3 };

}  // namespace bnf

extern "C" {

// Archive options.
enum BnfArchiveOption : uint32_t {
  kBnfHostOrder = 1,
  kBnfSwappedOrder = 2,
  kBnfUtf16 = 4,
  kBnfUtf32 = 8,
  kBnfUtf8 = 16,
};

// The writer's cursor as an archive extension sees it.
typedef struct BnfWriteCursor {
  MemblockCursor cursor;
  uint32_t swap;      // every u16 and u32 in the other byte order
  uint32_t encoding;  // a bnf::Encoding
} BnfWriteCursor;

// Writes a string in the archive's encoding.
typedef QxResult (*BnfStringWriter)(BnfWriteCursor* cursor, const char16_t* text);

typedef struct BnfParserSlots {
  QxResult (*ParseExtension)(void* parser, GrmHandle* grammar, MemblockCursor* cursor);
  QxResult (*ArchiveExtension)(void* parser, GrmHandle* grammar, BnfWriteCursor* cursor, BnfStringWriter write);
} BnfParserSlots;

typedef struct BnfParserClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  GrmParserSlots parser;
  BnfParserSlots bnf;
} BnfParserClass;

typedef struct BnfParser {
  GrmParser base;
} BnfParser;

extern const BnfParserClass BnfParser_Class;

QxResult BnfParser_Con(void* parser, uintptr_t owner);
QxResult BnfParser_Parse(void* parser, GrmHandle* grammar, const void* buffer, uint32_t size,
                         GrmReportFunction report);
// With a null buffer *size receives the size needed; with one, *size gives
// its capacity and receives the size written.
QxResult BnfParser_Archive(void* parser, GrmHandle* grammar, void* buffer, uint32_t* size, uint32_t options);

}  // extern "C"

namespace bnf {

inline const BnfParserSlots& slots(const void* parser) { return ooc::classAs<BnfParserClass>(parser)->bnf; }

}  // namespace bnf

#endif  // !QX_EDITION_CE5
