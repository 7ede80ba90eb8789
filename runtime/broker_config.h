#pragma once
// The broker's configuration text: normalising, cutting into sections,
// parsing the [Modules] section, and key matching.
#include <cstddef>

#include "runtime/qx_types.h"

extern "C" struct ConfigEntry;

namespace qx::broker {

// Normalises the NUL-terminated text in place and cuts it into sections
// separated by NULs; `length` receives the bytes in use. 0x81502100 for a
// "[" that does not start a line.
QxResult normalise(char* text, size_t* length);

// Parses the first section containing "[Modules]" of normalised text into
// the two entry lists (each ended by an all-null entry). 0x81502014 without
// such a section, 0x8150200A when out of memory (nothing is kept).
QxResult parseModules(HeapHandle heap, const char* text, size_t length, ConfigEntry** modules, ConfigEntry** tags);

void freeEntries(HeapHandle heap, ConfigEntry* list);

// True when the two keys match, "*" standing for a run of characters in
// either one (never in both), without backtracking.
bool keysMatch(const char* a, const char* b);

}  // namespace qx::broker
