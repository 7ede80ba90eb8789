/*
 * Moves whole files in and out as byte strings, in binary mode so no line ending changes, and
 * throws on failure.
 */
#include "tools/trainer/tool_files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace trainer {

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return s.str();
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so a late failure shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// hardware_concurrency may give 0 when unknown, which becomes 1.
unsigned defaultThreads() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

}  // namespace trainer
