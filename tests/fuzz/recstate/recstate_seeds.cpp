// Writes the recognizer's own state block into the folder named on the
// command line, as the seed of the state-block fuzz target.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/fuzz/recstate/recstate_recognizer.h"

int main(int argc, char** argv) {
  if (argc != 2 || OOC_INIT() != 0) return 2;
  recstate::Recognizer r;
  if (!r.rec) return 1;
  uint32_t bytes = 0;
  if (r.iface().GetStateBlock(r.rec, nullptr, &bytes) != 0) return 1;
  std::vector<uint8_t> block(bytes);
  if (r.iface().GetStateBlock(r.rec, block.data(), &bytes) != 0) return 1;
  std::filesystem::create_directories(argv[1]);
  std::ofstream out(std::filesystem::path(argv[1]) / "own-state", std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(bytes));
  return out ? 0 : 1;
}
