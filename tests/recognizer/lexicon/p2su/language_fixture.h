#pragma once
// Language objects over small fixture language data for the lexicon's
// tests: the language code ENU, a transcription kind and a phoneme
// inventory with its replacement pairs.
#include <string>
#include <vector>

#include "recognizer/api/lng_object.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

// The inventory of a Narrow language: the pause, stress and syllable marks,
// the symbols the built-in narrowing pass copies, and every symbol it writes
// as the speech-unit conversion splits them.
inline std::vector<std::string> narrowInventory() {
  return {",",  "'",  "'2", ".",  "#",  "$",  "$%r", "?",   "@",  "A",  "D",  "E",  "E0", "E0%r", "I",  "O",
          "R",  "R+", "S",  "T",  "U",  "Z",  "^",   "_",   "a",  "b",  "d",  "e",  "f",  "g",    "h",  "i",
          "j",  "k",  "l",  "m",  "n",  "o",  "p",   "r",   "s",  "t",  "u",  "v",  "w",  "z",    "i0", "i:",
          "u:", "b}", "d}", "g}", "k}", "p}", "t}",  "k{",  "p{", "t{", "r6"};
}

// Owns the language data block and the language object made over it.
class LanguageFixture {
 public:
  LanguageFixture(const std::vector<std::string>& symbols, const std::vector<std::array<std::string, 2>>& pairs,
                  const char* kind)
      : LanguageFixture(describe(symbols, pairs, kind)) {}
  explicit LanguageFixture(const fixtures::LangDataDesc& d) {
    block_ = fixtures::writeLangData(d);
    object_ = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    int owner = 0;
    status = LngObject_Con(object_, &owner, ResourceHandle{nullptr, 0}, block_.data(), uint32_t(block_.size()));
  }
  LanguageFixture(const LanguageFixture&) = delete;
  LanguageFixture& operator=(const LanguageFixture&) = delete;
  ~LanguageFixture() { HeapObject__Delete(object_); }

  static fixtures::LangDataDesc describe(const std::vector<std::string>& symbols,
                                         const std::vector<std::array<std::string, 2>>& pairs, const char* kind) {
    fixtures::LangDataDesc d;
    d.language = fixtures::languageBlock("ENU lexicon");
    d.languageCode = "ENU";
    d.transcriptionKind = kind;
    d.phonemeNames = symbols;
    d.replacements = pairs;
    return d;
  }
  LngObject* object() const { return object_; }
  // The unit number of a symbol of the inventory.
  static uint16_t unit(const std::vector<std::string>& symbols, const std::string& s) {
    for (size_t i = 0; i < symbols.size(); ++i) {
      if (symbols[i] == s) return uint16_t(i);
    }
    ADD_FAILURE() << "no symbol " << s;
    return 0xFFFF;
  }
  QxResult status = 0;

 private:
  std::vector<uint8_t> block_;
  LngObject* object_ = nullptr;
};

}  // namespace qtest
