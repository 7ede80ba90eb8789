#pragma once
// The word each entry of a compiled context image stands for, found through
// the language data's built-in dictionary: an entry is the word whose
// dictionary pronunciation, turned into speech units by the phoneme
// symbols, equals one of the entry's phonetic items. Entries no
// pronunciation matches (the start, the end, pauses, garbage) stand for no
// word, unless their flags mark them as words: those are named by their
// number in brackets ("[7]"), so that a result never loses a word.
#include <cstddef>
#include <string>
#include <vector>

#include "recognizer/api/lng_object.h"

namespace decode {

// The image must be in host byte order with a layout ctximage::readLayout
// accepts; an image it refuses gives no names. "" for an entry of no word.
std::vector<std::string> entryWords(const LngObject& language, const void* image, size_t length);

}  // namespace decode
