#pragma once
// What a seed writer of a fuzzer does around its writers: take the corpus
// folder from the command line and create it, and write one seed file.
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzseed {

// The folder named by the one argument, created; false on any failure.
inline bool corpusFolder(int argc, char** argv, std::string* dir) {
  if (argc != 2) return false;
  *dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  return !ec;
}

inline bool writeSeed(const std::string& dir, const char* name, const void* data, size_t size) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  const bool ok = f && std::fwrite(data, 1, size, f) == size;
  if (f) std::fclose(f);
  return ok;
}

}  // namespace fuzzseed
