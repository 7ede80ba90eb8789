#pragma once
// The one rule that turns the package's Windows-style paths into host paths:
//
//  1. A leading data prefix of the data-object names ("DATA.FILE:",
//     "DATA.MMAP:", "DATA.DYNMOD:", "DATA.MEMORY:", "DATA.MEMFILE:",
//     "DATA.USER:") is dropped.
//  2. Backslashes become slashes.
//  3. A drive ("C:") at the start is dropped, so "C:\x" and "\x" are alike.
//  4. The path is placed under the root directory: the one set with
//     setRootDirectory, else the environment variable QOLM_ROOT, else "/"
//     (so host absolute paths pass unchanged). "\Windows\x" under the root
//     /opt/dev is /opt/dev/Windows/x.
//  5. A relative path is placed under the root as well: the device has no
//     current directory, so "data\a.bin" is <root>/data/a.bin and never a
//     file in the directory the process happened to start in.
//
// The text is UTF-16 and becomes UTF-8. Case is kept: host file names are
// case-sensitive, unlike the platform's.
#include <string>
#include <string_view>

namespace plat {

// An empty directory returns to QOLM_ROOT or "/".
void setRootDirectory(const std::string& hostDirectory);
std::string rootDirectory();

std::string hostPath(std::u16string_view windowsPath);

}  // namespace plat
