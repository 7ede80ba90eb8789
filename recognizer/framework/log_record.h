#pragma once
// The call-trace records of the log decorators: a call-begin record, one
// typed record per parameter and a call-end record, every piece handed to
// one byte sink. Integers are 32-bit words in the host's byte order; a name
// is a 32-bit length followed by its 8-bit characters without terminator.
// A handle value is written as the pointer's low 32 bits.
//
// Every function writes its pieces in order and stops at the first piece the
// sink refuses (a failure word), returning that word; otherwise it returns
// the last write's result.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef enum LogRecordType {
  kLogNoValue = 0,
  kLogWord = 7,
  kLogU32 = 8,
  kLogHandle = 13,
  kLogBlob = 14,
  kLogBuffer = 15,
  kLogWideString = 16,
  kLogWordPair = 17,
  kLogEnum = 18,
  kLogNull = 19,
} LogRecordType;

enum { kLogCallBegin = 0, kLogCallEnd = 1 };

// Where the bytes go: (writer word, target word, bytes, length) -> result.
typedef QxResult (*LogRecordWriter)(uintptr_t writer, uintptr_t target, const void* bytes, uint32_t length);

// The sink. Without a writer behind it, it takes everything and reports success.
QxResult logrec_WriteBytes(uintptr_t writer, uintptr_t target, const void* bytes, uint32_t length);
// Puts a writer behind the sink (null: none). Answers the previous one.
LogRecordWriter logrec_SetWriter(LogRecordWriter writer);

QxResult logrec_WriteCallBegin(uintptr_t writer, uintptr_t target, const char* name, uint32_t method);
QxResult logrec_WriteCallEnd(uintptr_t writer, uintptr_t target, const char* name, QxResult result,
                             uint32_t method);
QxResult logrec_WriteNoValue(uintptr_t writer, uintptr_t target, const char* name);
QxResult logrec_WriteNull(uintptr_t writer, uintptr_t target, const char* name);
QxResult logrec_WriteU32(uintptr_t writer, uintptr_t target, const char* name, uint32_t value);
QxResult logrec_WriteEnum(uintptr_t writer, uintptr_t target, const char* name, uint32_t value);
QxResult logrec_WriteHandle(uintptr_t writer, uintptr_t target, const char* name, const void* value);
// Type 14; a null pointer is written as type 19.
QxResult logrec_WriteBlob(uintptr_t writer, uintptr_t target, const char* name, const void* bytes, uint32_t size);
QxResult logrec_WriteBlobOrNull(uintptr_t writer, uintptr_t target, const char* name, const void* bytes,
                                uint32_t size);
QxResult logrec_WriteBuffer(uintptr_t writer, uintptr_t target, const char* name, const void* bytes,
                            uint32_t size);
QxResult logrec_WriteU32Ptr(uintptr_t writer, uintptr_t target, const char* name, const uint32_t* value);
QxResult logrec_WriteEnumPtr(uintptr_t writer, uintptr_t target, const char* name, const uint32_t* value);
QxResult logrec_WriteWideString(uintptr_t writer, uintptr_t target, const char* name, const char16_t* text);
// The word 1, the text's byte length without terminator, its UTF-16 bytes.
QxResult logrec_WriteWideBody(uintptr_t writer, uintptr_t target, const char16_t* text);
// The words 2 and 1, then length and bytes as in the one-level body.
QxResult logrec_WriteWideBody2(uintptr_t writer, uintptr_t target, const char16_t* text);
QxResult logrec_WriteWord(uintptr_t writer, uintptr_t target, const char* name, uint32_t value);
QxResult logrec_WriteWordPair(uintptr_t writer, uintptr_t target, const char* name, uint32_t first,
                              uint32_t second);

}  // extern "C"
