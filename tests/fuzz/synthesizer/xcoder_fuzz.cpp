// Arbitrary input through the transcoder's conversion of one kind: a direct
// conversion with its position map, then buffered reads in pieces and sizes
// the input chooses, and marker positions mapped back through the pieces.
// Input: byte 0 picks the code page, byte 1 the reader's piece size, byte 2
// the caller's buffer size, bytes 3-10 two markers; the rest is the text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sapi/synthesizer/xcoder/xcoder_object.h"
#include "tests/support/client_resource.h"

#define XCODER_FUZZ_UCS_TO_PAGE 1
#define XCODER_FUZZ_PAGE_TO_UCS 2
#define XCODER_FUZZ_UTF16_TO_UCS 3
#define XCODER_FUZZ_UTF16_TO_PAGE 4

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
  uint32_t step;
};

QxResult read(void* user, uint32_t* size, void* buffer, uint32_t capacity) {
  auto* in = static_cast<Input*>(user);
  const uint32_t n = uint32_t(std::min<size_t>({in->size - in->pos, capacity, in->step}));
  std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  *size = n;
  return n ? 0 : xcoder::kEndOfInput;
}

const XlitSizedInterface* page(uint8_t choice) {
  void* t = nullptr;
  switch (choice % 3) {
    case 0: xlit_1250_GetInterface(xlit::kSizedVersion, &t); break;
    case 1: xlit_1252_GetInterface(xlit::kSizedVersion, &t); break;
    default: xlit_2022_GetInterface(xlit::kSizedVersion, &t); break;
  }
  return static_cast<const XlitSizedInterface*>(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  SafeHandle handle{};
  if (xcoder_ObjOpen(SafeHandle{}, qtest::clientResource(), nullptr, nullptr, &handle) != 0) return 0;
  auto* o = static_cast<xcoder::Object*>(handle.ptr);
  o->xlit = page(data[0]);
  o->kind = XCODER_FUZZ_KIND;
  o->passThrough = 0;
  o->status = 0;
  const uint8_t* text = data + 11;
  const uint32_t textSize = uint32_t(size - 11);

  std::vector<uint8_t> out(2 * size_t(textSize) + 2);
  std::vector<int32_t> map(out.size() + 1);
  const void* in = text;
  uint32_t used = textSize, produced = uint32_t(out.size());
  xcoder_Convert(handle, &in, &used, out.data(), &produced, map.data());

  Input input{text, textSize, 0, uint32_t(data[1]) + 1};
  std::vector<uint8_t> buffer(size_t(data[2]) + 1);
  for (int reads = 0; reads < 4096; ++reads) {
    uint32_t n = uint32_t(buffer.size());
    const QxResult r = xcoder_Read(handle, read, &input, &n, buffer.data());
    if (r == xcoder::kEndOfInput || (r & 0x80000000u)) break;
  }
  TtsegOutMarker markers[2];
  for (int i = 0; i < 2; ++i) {
    uint16_t pos, len;
    std::memcpy(&pos, data + 3 + 4 * i, 2);
    std::memcpy(&len, data + 5 + 4 * i, 2);
    markers[i] = TtsegOutMarker{i ? 2u : 1u, pos, len, 0, 0, 0};
  }
  xcoder_MapMarkers(handle, markers, 2);
  xcoder_ObjClose(handle);
  return 0;
}
