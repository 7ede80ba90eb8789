// Arbitrary bytes loaded by dcteg from memory, as a binary and as a text
// dictionary, and every entry of what was loaded read back. The input is
// the fuzzer's read-only memory: dcteg must not write into it.
#include "sapi/synthesizer/dcteg/dcteg_object.h"
#include "tests/fuzz/dictionary/dictionary_fuzz.h"

namespace {

SafeHandle dctegObject() {
  static dcteg::Class cls{};  // no transcoder: loading needs none
  static SafeHandle object = [] {
    SafeHandle o{};
    dcteg_ObjOpen(SafeHandle{&cls, kDctegClassTag}, fuzzdct::resource(), &o);
    return o;
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SafeHandle object = dctegObject();
  for (const char* mime : {dcteg::kBinaryMime, dcteg::kTextMime}) {
    const DctegSource source{nullptr, data, uint32_t(size), mime, SafeHandle{}};
    SafeHandle d{};
    if (dcteg_DctLoad(object, &source, &d) != 0) continue;
    fuzzdct::exercise(static_cast<dcteg::Dictionary*>(d.ptr)->edct);
    dcteg_DctUnload(object, d);
  }
  return 0;
}
