#pragma once
// The language object's readings of its chunks, each checked against the
// chunk's size before anything in it is trusted.
#include "recognizer/api/lng_object.h"
#include "recognizer/framework/binblock.h"

namespace lng {

// Chunk 1: the language block, which starts with the NUL-terminated name.
QxResult readLanguageName(BinBlockReader* reader, const char** name);
// Chunk 0x100: the code from its first eight bytes, one unit per byte, up to
// the first NUL; `code` gets the terminator.
QxResult readLanguageCode(BinBlockReader* reader, char16_t (&code)[kLngCodeUnits + 1]);
// Chunk 0x150: "Broad" or "Narrow".
QxResult readTranscriptionKind(BinBlockReader* reader, uint32_t* kind);
// Chunk 0x900 and its three sub-chunks, or nulls when the chunk is absent.
QxResult readPhonemeTables(BinBlockReader* reader, LngObject* self);

}  // namespace lng
