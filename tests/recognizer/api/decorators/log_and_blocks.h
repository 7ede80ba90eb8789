#pragma once
// What the decorator tests share: a log target whose seventh method names
// the record sink, and object-state blocks naming a language.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognizer/api/decorators/log/log_call.h"
#include "recognizer/framework/binblock.h"
#include "tools/fixtures/langdata_writer.h"

namespace decotest {

struct Target {
  const LoggerIface* iface = &kTable;
  static LogDestination destination(void*) { return {0x1111, 0x2222}; }
  static const LoggerIface kTable;
};
inline const LoggerIface Target::kTable = {{}, &Target::destination, offsetof(Target, iface)};

// Chunk 0xDDDD's content naming one language.
inline std::vector<uint8_t> languageNames(const char* language) {
  std::vector<uint8_t> entry(BinBlock_WriteStringEntry(kBinBlockNameEntryId, language, nullptr));
  BinBlock_WriteStringEntry(kBinBlockNameEntryId, language, entry.data());
  return entry;
}

// An object-state block (type 96) whose chunk 0xDDDD names the language.
inline std::vector<uint8_t> stateBlockOf(const char* language) {
  return fixtures::writeBlock(96, {{kBinBlockNameTableId, languageNames(language), {}}});
}

}  // namespace decotest
