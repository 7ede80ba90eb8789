#pragma once
// Dynamic libraries over dlopen.
//
// Name rule: the name goes through the path rule of plat_path.h; a file name
// ending in ".dll" (any case) becomes "lib" + its base + ".so", any other
// file name is used as it is. So "g2p.dll" is "libg2p.so" and
// "\Windows\g2p.dll" is <root>/Windows/libg2p.so. Every name, a bare one
// too, is a file under the root (a bare "g2p.dll" is <root>/libg2p.so): the
// host's library search path is never consulted, so no host library stands
// in for one of the package's.
//
// Loads are counted per library. The first load calls the library's
// optional entry `extern "C" int DllMain(void* module, uint32_t reason,
// void* reserved)` with reason 1 (attach); an answer of 0 unloads it again
// and fails the load. The last free calls it with reason 0 (detach). An
// entry may load and free other libraries. The module argument is the
// library's Module*. Threads are not announced to entries (there are no
// thread attach and detach calls), so disableThreadLibraryCalls has nothing
// to turn off: it only checks the module.
//
// A symbol counts only when the library itself defines it, not when a
// library it links against does.
//
// Failures set the last error: 126 library not found, 1157 a library it
// needs is missing, 1154 not a valid library, 127 a symbol it needs is
// missing, 1114 its entry refused the attach, 14 no memory (and whatever
// plat::faults::failNextLibraryLoad arms).
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct Module;

inline constexpr uint32_t kDllProcessDetach = 0;
inline constexpr uint32_t kDllProcessAttach = 1;

Module* loadLibrary(const char16_t* name);
// false (invalid handle) for a module that is not loaded.
bool freeLibrary(Module* module);
// nullptr with 127 when the symbol is missing.
void* getProcAddress(Module* module, const char16_t* symbol);

// The platform name of a loaded library: the name it was first loaded by,
// with a leading backslash when that name was relative (both lead to the
// same file under the root). Empty, with 6, for a module that is not loaded.
std::u16string moduleFileName(Module* module);
// false (6) for a module that is not loaded.
bool disableThreadLibraryCalls(Module* module);

// The host file a library name stands for, by the rule above.
std::string hostLibraryPath(std::u16string_view name);

}  // namespace plat
