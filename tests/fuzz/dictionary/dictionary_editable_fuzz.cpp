// Arbitrary bytes opened as a binary dictionary in the editable form.
#include "tests/fuzz/dictionary/dictionary_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdct::openAndExercise(data, size, 0);
  return 0;
}
