#pragma once
// A dcteg class and object on the test's resource record, registered as
// "WORD_DCTEG", with text dictionaries written into the test's directory.
#include <gtest/gtest.h>

#include <string>

#include "sapi/synthesizer/dcteg/dcteg_object.h"
#include "tests/sapi/synthesizer/synth_fixture.h"

namespace qtest {

// A text dictionary of one sub-dictionary.
inline std::string textDictionary(const char* language, const std::string& lines,
                                  const char* content = "EDCT_CONTENT_BROAD_NARROWS",
                                  const char* representation = "EDCT_REPR_SZZ_STRING") {
  return std::string("[Header]\nName = test\n[SubHeader]\nLanguage = ") + language + "\nContent = " + content +
         "\nRepresentation = " + representation + "\n[Data]\n" + lines;
}

class DctegTest : public SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    ASSERT_EQ(openBroker(serverComponents()), 0u);
    ASSERT_EQ(dcteg_ClassOpen(broker, heap, &cls), 0u);
    ASSERT_EQ(dcteg_ObjOpen(cls, rsrc, &object), 0u);
    RegisteredObject registered{1, nullptr, object, 0};
    void* table = nullptr;
    ASSERT_EQ(dcteg_GetInterface(1, &table), 0u);
    registered.interfaceTable = table;
    ASSERT_EQ(objc_RegisterObject(registry, dcteg::kRegistryName, &registered), 0u);
    setParam("typeofchar", "1252");
    setParam("langcode", "ENU");
  }
  void TearDown() override {
    EXPECT_EQ(objc_UnregisterObject(registry, dcteg::kRegistryName), 0u);
    EXPECT_EQ(dcteg_ObjClose(object), 0u);
    EXPECT_EQ(dcteg_ClassClose(cls), 0u);
    SynthTest::TearDown();
  }

  // Writes the file and loads it as a text dictionary.
  SafeHandle loadFile(const std::string& name, const std::string& text, QxResult expected = 0) {
    const std::string path = windowsPath(dir.write(name, text).string());
    DctegSource source{path.c_str(), nullptr, 0, dcteg::kTextMime, SafeHandle{}};
    SafeHandle d{};
    EXPECT_EQ(dcteg_DctLoad(object, &source, &d), expected);
    return d;
  }

  SafeHandle loadMemory(const std::string& bytes, const char* mime, QxResult expected = 0) {
    DctegSource source{nullptr, bytes.data(), uint32_t(bytes.size()), mime, SafeHandle{}};
    SafeHandle d{};
    EXPECT_EQ(dcteg_DctLoad(object, &source, &d), expected);
    return d;
  }

  // The answer for the word, or the result word as text when there is none.
  std::string lookup(const char* word, uint16_t capacity = 256) {
    char text[512] = {};
    uint16_t size = capacity;
    const QxResult r = dcteg_Lookup(record, word, &size, text);
    if (r != 0) return "error " + std::to_string(r);
    return std::string(text, size);
  }

  static std::string phonemes(const std::string& p) { return "\x11/+" + p + "\x11/+"; }

  SafeHandle cls{};
  SafeHandle object{};
};

}  // namespace qtest
