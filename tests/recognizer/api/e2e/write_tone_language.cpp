// Writes the tone language's data block to the file named on the command
// line, for the tests that reach the engine only through its shared library
// and cannot train it themselves.
#include <cstdio>
#include <fstream>

#include "recognizer/framework/ooc_object.h"
#include "tests/tools/decode/command/tone_language.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_tone_language OUTPUT\n");
    return 2;
  }
  OOC_INIT();
  const std::vector<uint8_t> block = decodetest::toneLanguage().block;
  OOC_TERMINATE();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  return out ? 0 : 1;
}
