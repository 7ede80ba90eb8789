#pragma once
// Directory search. The pattern is a Windows-style path whose last part may
// hold the wildcards "*" and "?" (matched without regard to ASCII case;
// "*.*" matches every name); the folder part goes through the path rule of
// plat_path.h, and a pattern without a folder searches the root. Entries come in name order; "." and ".." are not listed.
//
// Attributes: 0x10 a directory; 0x01 a file the process cannot write; 0x02 a
// name starting with "."; 0x80 a plain file with none of those.
#include <cstdint>
#include <string>

namespace plat {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrNormal = 0x80;

struct FindData {
  uint32_t attributes;
  std::u16string name;  // the entry's name, without its folder
};

struct FindSearch;

// nullptr with file not found (nothing matches) or path not found.
FindSearch* findFirstFile(const char16_t* pattern, FindData* out);
// false with no more files at the end.
bool findNextFile(FindSearch* search, FindData* out);
bool findClose(FindSearch* search);

}  // namespace plat
