#pragma once
// The command line of qolm-decode (its whole description: decode_help.cpp,
// printed by --help):
//
//   qolm-decode [--lang FILE] [--reject N] [--no-loop] [--why] [--param ID=VALUE]...
//               [--max-bytes N] [--stats] (--context FILE | --words FILE [--g2p DIR]) WAV...
//
// Every WAV file is recognized on its own (file_recognition.h), and each of
// its utterances is a line on standard output: the file name, the start
// and end of its words in seconds, the words (empty when the utterance was
// rejected: its confidence below the threshold N, 4000 by default, or the
// extra-event loop of the language data scored better than the words; N = 0
// rejects nothing) and the utterance confidence (0-10000), tab separated; a
// file without speech has one line with empty times and words and
// confidence 0. --why adds the reason of an empty result as a sixth column.
// Lines are flushed as they come, so that a run that is stopped keeps them.
// A file that is not a regular file of 16-bit PCM mono 16 kHz RIFF WAV, or
// is larger than --max-bytes, is refused on standard error with what was
// found, and the command goes on with the next one.
//
// The context is a compiled context image or a context description (text,
// compiled here), or a word list (--words: one word or phrase a line,
// word_list_context.h) compiled through the engine's lexicon: each word's
// pronunciations come from the language data's built-in dictionary, else
// from the grapheme-to-phoneme plug-in of its language in the host folder
// DIR (by default the plug-in of the build the command comes from).
// Without --lang the bundled language data is used (see bundledLanguage).
// --param sets a recognizer parameter over the defaults (17=0: no second
// pass); --no-loop is 20=0. --stats reports on standard error the audio's
// length, the decoding CPU time as a multiple of real time and the peak of
// the engine heap.
//
// Exit status: 0 when every file was recognized, 1 when any was refused or
// failed, 2 for a wrong command line or unusable language data or context.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace decode {

inline constexpr char kBundledLanguageFile[] = "enu-demo.langdata";

// Where the bundled language data is looked for, in order: `data/` of the
// source tree the command was built from (kDataDirectory, fixed at build
// time), then `data/` next to the executable's folder and its parents up to
// three levels (a build folder inside the tree, or an installed copy under
// share/qolm/). The first existing file wins; "" when none exists.
std::string bundledLanguage(const std::string& executable);

// A context file's bytes as an image: text (no NUL byte among its first
// 512 bytes) is compiled as a context description, anything else is taken
// as an image. Throws std::runtime_error for an empty file, UTF-16 text and
// a description with errors.
std::vector<uint8_t> contextImage(const std::vector<uint8_t>& file);

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  std::string executable;              // argv[0], for the bundled data
  std::function<size_t()> heapPeak;    // --stats: the engine heap's peak bytes (may be empty)
};

int run(const std::vector<std::string>& args, CommandIo& io);

}  // namespace decode
