#pragma once
// The command line of qolm-recognize:
//
//   qolm-recognize [--root DIR] [-a|--alternates N] [--json] [--stats] GRAMMAR.xml WAV...
//
// Recognizes each WAV file (16-bit PCM mono at the rate the recognizer
// asks for; "-" reads standard input: a WAV file, or raw 16-bit
// little-endian PCM as it arrives) against the grammar, through the
// recognizer installed by qolm-install (the first recognizer token, under
// DIR with --root), as an application does through the speech runtime: the
// grammar's rules with TOPLEVEL="ACTIVE" are listened for. A WAV file is
// streamed between a lead-in and a tail of its own background, as
// qolm-decode hears it (tools/decode/lead_in.h), and the positions of its
// results are mapped back to the file's own samples; raw PCM from standard
// input is streamed as it arrives.
//
// Standard output: a line per recognition, FILE, RULE, WORDS and
// CONFIDENCE (0-10000) separated by tabs; a false recognition (the result
// rejected) has no rule and no words; a file with no recognition gets one
// line with only its name. With --alternates N, up to N alternates follow
// each recognition, and every line carries the rank (1 the best, 2... the
// alternates) after the file name. With --json, one JSON object per file
// instead. Progress goes to standard error when there are several files;
// with --stats the audio's length and the CPU time of the streams follow
// at the end.
//
// Exit status: 0 when every file was recognized (with or without a
// result), 1 when a file was refused or failed, the grammar had errors or
// no recognizer could be opened (each with a message on standard error),
// 2 for a wrong command line.
#include <ostream>
#include <string>
#include <vector>

namespace recognize {

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  int inputFd = 0;  // what "-" reads
};

int run(const std::vector<std::string>& args, CommandIo& io);

}  // namespace recognize
