// Reading the language object's chunks: name, code, transcription kind and
// phoneme tables.
#include "recognizer/api/lng_chunks.h"

#include <cstring>

#include "recognizer/engine/langdata/langdata_internal.h"

namespace lng {

namespace {

using langdata::u16;
using Chunk = langdata::Span;

QxResult unusable() { return qx::result(0x85F03600); }

QxResult find(BinBlockReader* reader, uint32_t id, Chunk* out) {
  void* payload = nullptr;
  QxResult r = BinBlockReader_FindChunk(reader, id, &payload, &out->size);
  out->data = static_cast<const uint8_t*>(payload);
  return r;
}

// A sub-chunk of a container; missing or not fitting is unusable data.
bool findIn(BinBlockReader* reader, Chunk in, uint32_t id, Chunk* out) {
  void* payload = nullptr;
  if (BinBlockReader_FindChunkIn(reader, in.data, in.size, id, &payload, &out->size) != 0) return false;
  out->data = static_cast<const uint8_t*>(payload);
  return true;
}

// `count` fields of `width` bytes at `table`, each holding its NUL.
bool fieldsTerminated(const uint8_t* table, uint64_t count, uint32_t width) {
  for (uint64_t i = 0; i < count; ++i) {
    if (!std::memchr(table + i * width, 0, width)) return false;
  }
  return true;
}

// The payload's text up to its first NUL (or its end) equals `text`.
bool holdsText(Chunk c, const char* text) {
  const void* nul = std::memchr(c.data, 0, c.size);
  const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - c.data) : c.size;
  return length == std::strlen(text) && std::memcmp(c.data, text, length) == 0;
}

enum : uint32_t { kPhonemeHeaderBytes = 8 };

}  // namespace

QxResult readLanguageName(BinBlockReader* reader, const char** name) {
  Chunk c;
  QxResult r = find(reader, kLdLanguageBlock, &c);
  if (r != 0) return r;
  // The whole 128-byte block is handed to grammars; the name must end in it.
  if (c.size < kLdLanguageBlockBytes || !std::memchr(c.data, 0, kLdLanguageBlockBytes)) return unusable();
  *name = reinterpret_cast<const char*>(c.data);
  return 0;
}

QxResult readLanguageCode(BinBlockReader* reader, char16_t (&code)[kLngCodeUnits + 1]) {
  Chunk c;
  if (find(reader, kLdLanguageCode, &c) != 0 || c.size < kLngCodeUnits) return unusable();
  // One unit per byte, as the byte's own character (not sign-extended), so
  // that a byte above 0x7F stays the Latin-1 letter it names.
  for (uint32_t i = 0; i < kLngCodeUnits; ++i) code[i] = char16_t(c.data[i]);
  code[kLngCodeUnits] = 0;
  return 0;
}

QxResult readTranscriptionKind(BinBlockReader* reader, uint32_t* kind) {
  Chunk c;
  if (find(reader, kLdTranscriptionKind, &c) != 0) return unusable();
  if (holdsText(c, "Broad")) {
    *kind = kLngTranscriptionBroad;
  } else if (holdsText(c, "Narrow")) {
    *kind = kLngTranscriptionNarrow;
  } else {
    return unusable();
  }
  return 0;
}

QxResult readPhonemeTables(BinBlockReader* reader, LngObject* self) {
  self->phonemeChunk = self->phonemeHeader = self->phonemeReplacements = self->phonemeSymbols = nullptr;
  self->phonemeChunkSize = 0;
  Chunk container;
  if (find(reader, kLdPhonemes, &container) != 0) return 0;
  Chunk header, replacements, symbols;
  if (!findIn(reader, container, kLdPhonemeHeader, &header) ||
      !findIn(reader, container, kLdPhonemeReplacements, &replacements) ||
      !findIn(reader, container, kLdPhonemeSymbols, &symbols) || header.size < kPhonemeHeaderBytes) {
    return unusable();
  }
  const uint32_t symbolCount = u16(header.data), replacementCount = u16(header.data + 2);
  const uint32_t symbolWidth = u16(header.data + 4), fieldWidth = u16(header.data + 6);
  const uint64_t replacementFields = 2 * uint64_t(replacementCount);
  if (uint64_t(symbolCount) * symbolWidth > symbols.size ||
      replacementFields * fieldWidth > replacements.size ||
      !fieldsTerminated(symbols.data, symbolCount, symbolWidth) ||
      !fieldsTerminated(replacements.data, replacementFields, fieldWidth)) {
    return unusable();
  }
  self->phonemeChunkSize = container.size;
  self->phonemeChunk = container.data;
  self->phonemeHeader = header.data;
  self->phonemeReplacements = replacements.data;
  self->phonemeSymbols = symbols.data;
  return 0;
}

}  // namespace lng
