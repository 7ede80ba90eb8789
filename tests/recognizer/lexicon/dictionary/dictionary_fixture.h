#pragma once
// A resource record with a lock class, and helpers that build, save and read
// small dictionaries through the service's own entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "recognizer/lexicon/dictionary/edct.h"
#include "tests/runtime/resource_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

inline EdctEntry entryOf(uint32_t content, uint32_t representation, const void* data, uint32_t size,
                         const char* language = nullptr) {
  return EdctEntry{content, representation, EDCT_INVALID_VALUE, language, nullptr, nullptr, data, size};
}

// A value of binary user words.
inline EdctEntry bytesEntry(const std::string& bytes, const char* language = nullptr) {
  return entryOf(EDCT_CONTENT_USERWORDS, EDCT_REPR_BINARY, bytes.data(), uint32_t(bytes.size()), language);
}

class DictionaryTest : public ResourceTest {
 protected:
  void TearDown() override {
    // Every dictionary's framework start was released by its close.
    EXPECT_EQ(qtest::moduleCount(), 0);
    ResourceTest::TearDown();
  }

  EdctHandle open(void* data = nullptr, uint32_t length = 0, uint32_t mode = 0) {
    EdctHandle d{};
    EXPECT_EQ(edct_DctOpen(rsrc, data, length, mode, nullptr, nullptr, &d), 0u);
    return d;
  }

  void add(EdctHandle d, const std::u16string& key, const EdctEntry& e) {
    EXPECT_EQ(edct_DctAddEntries(d, key.c_str(), &e, 1), 0u);
  }

  // The saved block, in a buffer of exactly the size asked for.
  std::vector<uint8_t> save(EdctHandle d, uint32_t flags = 0) {
    uint32_t size = 0;
    EXPECT_EQ(edct_DctSaveBinary(d, nullptr, &size, flags), 0u);
    std::vector<uint8_t> block(size);
    EXPECT_EQ(edct_DctSaveBinary(d, block.data(), &size, flags), 0u);
    EXPECT_EQ(size, block.size());
    return block;
  }

  // The values of a key, as byte strings in lookup order.
  std::vector<std::string> values(EdctHandle d, const std::u16string& key, const EdctSelector* sel = nullptr) {
    EdctEntry* entries = nullptr;
    uint32_t count = 0;
    std::vector<std::string> out;
    if (edct_DctLookup(d, key.c_str(), sel, &entries, &count) != 0) return out;
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(static_cast<const char*>(entries[i].data), entries[i].size);
    EXPECT_EQ(edct_DctFreeEntries(d, entries, count), 0u);
    return out;
  }

  // Every entry in iteration order as "key=value|value" strings.
  std::vector<std::string> walk(EdctHandle d) {
    EdctHandle it{};
    std::vector<std::string> out;
    EXPECT_EQ(edct_IterOpen(rsrc, d, &it), 0u);
    uint32_t end = 0;
    while (edct_IterIsEnd(it, &end) == 0 && !end) {
      const char16_t* key = nullptr;
      EdctEntry* entries = nullptr;
      uint32_t count = 0;
      EXPECT_EQ(edct_IterGetEntry(it, &key, &entries, &count, nullptr), 0u);
      std::string line;
      for (const char16_t* k = key; *k; ++k) line += char(*k);
      for (uint32_t i = 0; i < count; ++i) {
        line += i ? "|" : "=";
        line.append(static_cast<const char*>(entries[i].data), entries[i].size);
      }
      out.push_back(line);
      EXPECT_EQ(edct_IterNext(it), 0u);
    }
    EXPECT_EQ(edct_IterClose(it), 0u);
    return out;
  }

  std::string exportText(EdctHandle d, uint32_t encoding = kEdctTextUtf8) {
    std::string out;
    EXPECT_EQ(edct_DctExportText(d, &appendText, encoding, &out), 0u);
    return out;
  }

  // Feeds the text in pieces of at most `piece` bytes.
  struct TextSource {
    std::string text;
    size_t at = 0;
    uint32_t piece = 1024;
  };
  static uint32_t readText(void* context, void* buffer, uint32_t* size) {
    auto* s = static_cast<TextSource*>(context);
    uint32_t n = uint32_t(std::min<size_t>({*size, s->piece, s->text.size() - s->at}));
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    *size = n;
    return 0;
  }
  static uint32_t appendText(void* context, const void* buffer, uint32_t size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(buffer), size);
    return 0;
  }
  QxResult importText(EdctHandle d, const std::string& text, uint32_t encoding = kEdctTextUtf8, uint32_t piece = 1024) {
    TextSource source{text, 0, piece};
    return edct_DctImportText(d, &readText, encoding, &source);
  }
};

inline uint32_t word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace qtest
