// Writes seed phone-set tables into the folder given: an empty one, tables
// of one- and two-phone keys, and one with a wide value field.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sapi/recognizer/phone_table_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("empty", qtest::phoneTableBytes(1, 1, {}));
  write("single", qtest::phoneTableBytes(1, 3, {{{1}, "aa"}, {{2}, "b"}, {{3}, "c"}}));
  write("pairs", qtest::phoneTableBytes(2, 4, {{{1}, "A"}, {{1, 2}, "AB"}, {{2, 1}, "BA"}, {{3}, "C"}}));
  write("wide", qtest::phoneTableBytes(3, 16, {{{7, 8, 9}, "seven eight nine"}, {{9}, "nine"}}));
  return 0;
}
