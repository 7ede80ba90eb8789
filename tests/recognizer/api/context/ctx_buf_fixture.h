/*
 * Wraps the buffer context's calls so that tests can work with vectors and strings. A context
 * comes from empty() or load(), which construct it from the base fixture's factory and hand it
 * over for deletion at the end of the test. The static helpers copy blobs, tables and image words
 * out by value, so a test can change the context and still compare with what it read before.
 */
#pragma once
// The buffer context tests' fixture over the tone language: empty contexts,
// contexts loaded from blobs, their blobs, texts, values and image words,
// and given transcriptions and looked-up entries.
#include <cstring>
#include <string>
#include <vector>

#include "recognizer/api/context/ctx_buf_object.h"
#include "tests/recognizer/api/api_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

// Used for saving and loading alike. A context bound to the engine data writes this text into its
// blob, and loading refuses the blob if the two differ.
constexpr const char* kVersion = "838860801";

class CtxBufTest : public ApiTest {
 protected:
  CtxBufObject* empty(bool texts = true, bool values = true) {
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
    EXPECT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, nullptr, factory->language, kVersion, texts, values),
              0u);
    keep(o);
    return o;
  }
  QxResult load(bool editable, std::vector<const std::vector<uint8_t>*> blobs, CtxBufObject** out = nullptr,
                const char* version = kVersion) {
    std::vector<const void*> data;
    std::vector<uint32_t> sizes;
    for (const auto* b : blobs) {
      data.push_back(b->data());
      sizes.push_back(uint32_t(b->size()));
    }
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
    const QxResult r = CtxBufObject_Con(o, factory, factory->resource, nullptr, factory->language, editable,
                                        data.data(), sizes.data(), uint32_t(data.size()), version);
    // Only a constructed object may go through the normal deletion in TearDown; after a refusal
    // there is just the memory to give back.
    if (r == 0) keep(o);
    else HeapObject_Free(o, o);
    if (out) *out = r == 0 ? o : nullptr;
    return r;
  }
  static std::vector<uint8_t> blob(CtxBufObject* o, bool names = true, bool values = true) {
    void* b = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(CtxObject_GetBlob(o, names, values, &b, &size), 0u);
    std::vector<uint8_t> out(static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + size);
    // The blob goes back to the context that made it, after its bytes were copied.
    CtxObject_FreeBlob(o, b);
    return out;
  }
  static std::vector<std::u16string> texts(CtxBufObject* o) {
    const char16_t* const* t = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(CtxBufObject_GetTexts(o, &t, &n), 0u);
    return std::vector<std::u16string>(t, t + n);
  }
  static std::vector<uint32_t> values(CtxBufObject* o) {
    const uint32_t* v = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(CtxBufObject_GetValues(o, &v, &n), 0u);
    return std::vector<uint32_t>(v, v + n);
  }
  // Reads the 32-bit word at byte 4 * word, so word 39 lies at byte 156. There is no range check:
  // the index must stay below imageSize / 4.
  static uint32_t imageWord(const CtxBufObject* o, uint32_t word) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(o->image) + 4 * word, 4);
    return v;
  }
  // Borrows the vector's storage, so the vector must outlive the transcription. The size is in
  // bytes: two units give 4.
  static PublicTranscription units(const std::vector<uint16_t>& u, uint32_t type = kCtxBufSpeechUnits) {
    return PublicTranscription{type, u.data(), uint32_t(u.size() * 2), {}, nullptr, nullptr, -1};
  }
  // Entries of the words alpha and bravo, looked up by their texts.
  CtxBufEntry word(const char16_t* text, uint32_t value) { return CtxBufEntry{value, text, 0, nullptr}; }
};

}  // namespace qtest
