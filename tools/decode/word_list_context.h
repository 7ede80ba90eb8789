#pragma once
// A word-list grammar compiled into a context image through the engine's
// own lexicon, as an application's grammar is: one root rule whose
// alternatives are the lines of a list (a word, or a phrase of words
// separated by spaces), each word's pronunciations from the language
// data's built-in dictionary or else from the grapheme-to-phoneme plug-in
// of the data's language (FacBigG2P), turned into speech units by the
// lexicon object, and the context built by GrmCtxCreate.
//
// Every object lives on the command's object heap (decode_heap.h): in the CE 6
// edition the framework's shared heap, for which OOC_INIT must have run.
#include <cstdint>
#include <string>
#include <vector>

namespace decode {

struct WordListContext {
  std::vector<uint8_t> image;             // the compiled context image, host byte order
  std::vector<std::string> entryWords;    // per entry (state) its word, "" for the start and the end
};

// The words of a list file: one entry a line, UTF-8, spaces around it and
// between its words trimmed; empty lines and lines starting with '#' are
// left out.
std::vector<std::string> readWordList(const std::string& text);

// The platform path of a host folder, ending in its separator, for the
// grapheme-to-phoneme object: the folder itself under the platform root "/",
// else its place under the root (QOLM_ROOT); throws std::runtime_error for
// a folder outside the root.
std::u16string pluginFolder(const std::string& hostFolder);

// The folder of the plug-in of the build the command comes from
// (<build>/<edition>/, fixed at build time); "" when there is none.
std::string bundledPluginFolder();

// `pluginFolder` is the platform path of the plug-in's folder, ending in its
// separator (the plug-in is "qolmg2p" + the language code, lower case).
// Throws std::runtime_error saying what was refused: language data, a
// plug-in that does not load, a word without a pronunciation (with the
// grammar compiler's message).
WordListContext compileWordList(const std::vector<uint8_t>& language, const std::vector<std::string>& entries,
                                const std::u16string& pluginFolder);

}  // namespace decode
