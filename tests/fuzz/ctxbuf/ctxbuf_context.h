#pragma once
// The engine factory over the sample language data, for the buffer
// context's fuzz target and the writer of its seeds: buffer contexts
// loaded from blobs, and the blob of a small edited one.
#include <cstdint>
#include <vector>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/factory/sapi5_factory.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace ctxbuf_fuzz {

inline constexpr const char* kVersion = "838860801";

struct Factory {
  std::vector<uint8_t> data = fixtures::writeLangData(fixtures::sampleLangData());
  Sapi5Factory* factory = nullptr;

  Factory() {
    void* f = HeapObject__Alloc(qtest::objectHeap(), kSapi5FactorySize);
    if (f && Sapi5Factory_Con(f, data.data(), uint32_t(data.size())) == 0) factory = static_cast<Sapi5Factory*>(f);
  }
  // A buffer context from the blobs, or null when they are refused.
  CtxBufObject* load(bool editable, const std::vector<const void*>& blobs, const std::vector<uint32_t>& sizes) const {
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
    if (!o) return nullptr;
    if (CtxBufObject_Con(o, factory, factory->resource, nullptr, factory->language, editable, blobs.data(),
                         sizes.data(), uint32_t(blobs.size()), kVersion) != 0) {
      HeapObject__Delete(o);
      return nullptr;
    }
    return o;
  }
  // The blob of an empty context with one entry of two units.
  std::vector<uint8_t> seed() const {
    std::vector<uint8_t> out;
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
    if (!o || CtxBufObject_ConEmpty(o, factory, factory->resource, nullptr, factory->language, kVersion, 1, 1) != 0)
      return out;
    const uint16_t units[2] = {1, 2};
    const PublicTranscription t{kCtxBufSpeechUnits, units, 4, {}, nullptr, nullptr, -1};
    uint32_t index = 0;
    void* blob = nullptr;
    uint32_t size = 0;
    if (CtxBufObject_AddEntry(o, nullptr, &t, 1, u"w", 7, nullptr, 0, nullptr, 0, &index) == 0 &&
        CtxObject_GetBlob(o, 1, 1, &blob, &size) == 0) {
      out.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + size);
      CtxObject_FreeBlob(o, blob);
    }
    HeapObject__Delete(o);
    return out;
  }
};

}  // namespace ctxbuf_fuzz
