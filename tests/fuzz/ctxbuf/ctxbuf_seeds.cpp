// Writes the seeds of the buffer context's fuzz target into the folder
// named on the command line: a small context's blob alone, and twice.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/fuzz/ctxbuf/ctxbuf_context.h"
#include "tests/recognizer/object_heap.h"

namespace {

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || qtest::startObjects() != 0) return 2;
  ctxbuf_fuzz::Factory f;
  const std::vector<uint8_t> blob = f.seed();
  if (blob.empty() || blob.size() > 0xFFFF) return 1;
  std::filesystem::create_directories(argv[1]);
  std::vector<uint8_t> one = {2, 0, 0};  // editable, one blob
  one.insert(one.end(), blob.begin(), blob.end());
  std::vector<uint8_t> two = {3, uint8_t(blob.size()), uint8_t(blob.size() >> 8)};  // editable, two
  two.insert(two.end(), blob.begin(), blob.end());
  two.insert(two.end(), blob.begin(), blob.end());
  const std::filesystem::path dir(argv[1]);
  return write(dir / "one-blob", one) && write(dir / "two-blobs", two) ? 0 : 1;
}
