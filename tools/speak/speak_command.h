#pragma once
// The command line of qolm-speak:
//
//   qolm-speak [--root DIR] [-o|--output FILE.wav] [-f|--file TEXTFILE] [--xml]
//              [--voice NAME] [--events] [--json] [TEXT...]
//
// Speaks the text (the arguments joined by blanks, a UTF-8 file, or
// standard input when there are neither; "-f -" is standard input too),
// plain or, with --xml, in the speech markup (tts_text.h), through the
// voice installed by qolm-install (the one whose name or token is NAME,
// ASCII case ignored; the first voice by default; under DIR with --root),
// and writes the audio as a WAV file, to standard output without -o (or
// with -o -), which must then be no terminal.
//
// Standard output (when the audio goes to a file): with --events a line
// per event (its time in milliseconds, its kind and what it carries: text
// position and length with the words for sentences and words, the name for
// bookmarks, the phone or viseme and its duration); with --json the events
// (with --events) and a summary as JSON objects, one a line.
//
// Exit status: 0 spoken, 1 the text or markup refused, no voice installed
// or the voice failed (each with a message on standard error), 2 for a
// wrong command line.
#include <ostream>
#include <string>
#include <vector>

namespace speak {

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  int inputFd = 0;          // standard input
  bool outputIsTerminal = false;
};

int run(const std::vector<std::string>& args, CommandIo& io);

}  // namespace speak
