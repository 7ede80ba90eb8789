/*
 * Runs one recognition command: it parses the arguments, opens a recognizer, loads the grammar and
 * puts the files through it one after another. A single host serves all the files, so the loop has
 * to pick out of its lists what is new for each one. openAudio turns a name into a feed, with
 * padding around WAV data, and the inFile functions take that padding out of the positions before
 * they are printed. The order of the setup matters: the root decides which tokens are found, the
 * grammar needs the recognizer's language and the audio needs its rate. A setup failure ends the
 * run, while a failing file only sets the status to 1.
 */
#include "tools/recognize/recognize_command.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/plat_debug.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/hresult_text.h"
#include "platform/sapi/host/reco_host.h"
#include "platform/sapi/host/token.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/install_root.h"
#include "tools/cli/json_text.h"
#include "tools/decode/lead_in.h"
#include "tools/decode/wav_reader.h"

namespace recognize {

namespace {

using sapi::host::PhraseData;
using sapi::host::Recognition;

constexpr char kUsage[] =
    "usage: qolm-recognize [--root DIR] [-a|--alternates N] [--json] [--stats] GRAMMAR.xml WAV...\n";

constexpr char kHelp[] =
    "Recognizes WAV files against a grammar in the XML grammar format, through\n"
    "the recognizer that qolm-install installed, as an application does.\n"
    "\n"
    "  GRAMMAR.xml          the grammar; its rules with TOPLEVEL=\"ACTIVE\" are\n"
    "                       listened for\n"
    "  WAV...               16-bit PCM mono files at the recognizer's rate; \"-\" reads\n"
    "                       standard input (a WAV file, or raw 16-bit little-endian\n"
    "                       PCM, streamed as it arrives)\n"
    "  --root DIR           the installation in DIR (made with qolm-install --root\n"
    "                       DIR; default: QOLM_ROOT, else /, and the user's registry)\n"
    "  -a, --alternates N   up to N alternates after each recognition (default 0);\n"
    "                       each line then carries the rank after the file name\n"
    "  --json               one JSON object per file instead of lines\n"
    "  --stats              at the end, the audio's length and the CPU time of the\n"
    "                       recognizer's streams on standard error\n"
    "  -h, --help           this text\n"
    "\n"
    "Each recognition is a line: FILE, RULE, WORDS, CONFIDENCE (0-10000), tab\n"
    "separated; a false recognition has no rule and no words; a file without\n"
    "one is a line with its name alone. Progress goes to standard error when\n"
    "there are several files.\n"
    "\n"
    "A WAV file need not begin or end with silence: as qolm-decode does, it is\n"
    "streamed between a lead-in and a tail of its own background (its quietest\n"
    "60 ms; digital silence at an end padded with it), and every position\n"
    "reported (--json) is one in the file's own audio. Raw PCM from standard\n"
    "input is streamed as it is.\n"
    "\n"
    "Exit status: 0 every file recognized, 1 a file or the grammar refused or no\n"
    "recognizer installed, 2 a wrong command line.\n";

// An option with true takes a value. A new option needs an entry here, a place in run and a line
// in both texts above.
const std::vector<cli::Option> kOptions = {
    {"root", 0, true}, {"alternates", 'a', true}, {"json", 0, false}, {"stats", 0, false}, {"help", 'h', false}};

// CPU time of the process: while a stream runs, the caller only waits for
// the stream's thread, so what a stream adds is the recognizer's work.
double processSeconds() {
  // The clock covers all threads of the process, so only the difference of two readings around a
  // stream is useful.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Scales to 0-10000 after clamping to 0-1: 0.8734 gives 8734, and 1.2 gives 10000. A NaN ends up
// as 0, because std::max keeps its first argument when the comparison is false; swapping the
// arguments would change that.
int confidence(float c) { return int(std::lround(std::min(1.0f, std::max(0.0f, c)) * 10000)); }

// Takes the sign alone: negative is low, zero normal, positive high.
const char* className(int8_t c) { return c < 0 ? "low" : c > 0 ? "high" : "normal"; }

std::string u8(const std::u16string& s) { return plat::utf16ToUtf8(s); }

// Element offsets are relative to the phrase, so the phrase's position is added to print each
// word's start on the same scale as the result's start and end. These are byte positions, two to a
// sample.
std::string jsonPhrase(const PhraseData& p) {
  std::string out = "{\"rule\":" + cli::jsonString(u8(p.rule.name)) + ",\"text\":" + cli::jsonString(u8(p.text())) +
                    ",\"confidence\":" + std::to_string(confidence(p.rule.engineConfidence)) + ",\"class\":\"" +
                    className(p.rule.confidence) + "\",\"words\":[";
  for (size_t i = 0; i < p.elements.size(); ++i) {
    const auto& e = p.elements[i];
    // The display and lexical forms are both given, since they can differ for a word. The comma
    // goes before every element but the first.
    out += std::string(i ? "," : "") + "{\"text\":" + cli::jsonString(u8(e.display)) +
           ",\"lexical\":" + cli::jsonString(u8(e.lexical)) + ",\"start\":" + std::to_string(p.position + e.offset) +
           ",\"size\":" + std::to_string(e.size) + ",\"confidence\":" + std::to_string(confidence(e.engineConfidence)) +
           ",\"class\":\"" + className(e.actualConfidence) + "\"}";
  }
  return out + "]}";
}

// "phrase" is left out when the result has none, while "alternates" is always there, if need be as
// an empty array.
std::string jsonResult(const Recognition& r) {
  std::string out = std::string("{\"type\":\"") + (r.falseRecognition ? "false_recognition" : "recognition") +
                    "\",\"start\":" + std::to_string(r.start) + ",\"end\":" + std::to_string(r.end);
  if (r.hasPhrase) out += ",\"phrase\":" + jsonPhrase(r.phrase);
  out += ",\"alternates\":[";
  for (size_t i = 0; i < r.alternates.size(); ++i) {
    if (i) out += ',';
    out += jsonPhrase(r.alternates[i]);
  }
  return out + "]}";
}

struct Options {
  std::string root;
  long alternates = 0;
  bool json = false;
  bool stats = false;
  std::string grammar;
  std::vector<std::string> files;
};

// The audio of one file: a WAV file between its lead-in and tail (`file`
// holds its own samples, for the positions), or raw PCM streamed as it
// arrives.
struct Audio {
  // Owns the feed for the length of one stream; a null one goes with a reason in `why`.
  std::unique_ptr<sapi::host::AudioFeed> feed;  // null: refused
  bool live = false;
  // Stays empty for live audio, whose positions are reported as they come.
  std::vector<int16_t> file;
};

Audio presented(std::vector<int16_t> samples) {
  Audio a;
  // The padded stream is built from the samples before they are moved into `file`; the other way
  // round it would be built from an emptied vector.
  a.feed = std::make_unique<sapi::host::MemoryFeed>(sapi::host::MemoryFeed::fromSamples(decode::withLeadInAndTail(samples)));
  a.file = std::move(samples);
  return a;
}

// The audio of one file, or why it is refused.
Audio openAudio(const std::string& name, uint32_t rate, int fd, std::string* why) {
  if (name != "-") {
    wav::ReadResult r = wav::readFile(name, rate);
    if (!r.ok) {
      *why = r.error;
      return {};
    }
    return presented(std::move(r.samples));
  }
  // Standard input: a WAV file is read whole, anything else is raw PCM.
  std::vector<uint8_t> head;
  // Four bytes are enough to tell the two kinds apart. Reading them one at a time takes nothing
  // more from a live stream and stops cleanly when the input is shorter; such input is handled as
  // raw PCM.
  uint8_t byte = 0;
  while (head.size() < 4) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n <= 0) break;
    head.push_back(byte);
  }
  if (head.size() == 4 && std::memcmp(head.data(), "RIFF", 4) == 0) {
    uint8_t chunk[8192];
    // The rest is added behind the four bytes already taken, so the WAV reader sees the file from
    // its start. A read error ends the loop just as the end of the input does.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) head.insert(head.end(), chunk, chunk + n);
    wav::ReadResult r = wav::read(head.data(), head.size(), rate);
    if (!r.ok) {
      *why = r.error;
      return {};
    }
    return presented(std::move(r.samples));
  }
  Audio a;
  a.live = true;
  // The bytes taken for the test go along as the start of the stream; without them the audio would
  // lose its first two samples.
  a.feed = std::make_unique<sapi::host::DescriptorFeed>(fd, std::move(head));
  return a;
}

// A byte position of the stream of a presented file as one of the file's
// own bytes: the lead-in at its first sample, the tail at its end.
uint64_t inFile(const std::vector<int16_t>& file, uint64_t streamBytes) {
  // Bytes become samples by halving and go back by doubling, so the result is always even. If
  // stream byte 3200, sample 1600, lies at file sample 600, the result is 1200.
  return 2 * uint64_t(decode::filePosition(file, size_t(streamBytes / 2)));
}

// Maps both ends of each span and subtracts, since a length alone can't be mapped: part of it may
// lie in the padding. With a lead-in of 1200 samples, a phrase at byte 2000 of 1000 bytes runs
// from sample 1000 to 1500; its start moves to 0, its end to byte 600, and its size becomes 600.
void phraseInFile(const std::vector<int16_t>& file, PhraseData* p) {
  // The old position is kept because the element offsets below still count from it after the
  // phrase has been moved.
  const uint64_t start = p->position;
  p->position = inFile(file, start);
  p->audioSize = uint32_t(inFile(file, start + p->audioSize) - p->position);
  for (auto& e : p->elements) {
    const uint64_t from = inFile(file, start + e.offset), to = inFile(file, start + e.offset + e.size);
    // The new offset counts from the phrase's new position, so that jsonPhrase can add the two
    // again.
    e.offset = uint32_t(from - p->position);
    e.size = uint32_t(to - from);
  }
}

// A recognition of a presented file with its positions in the file.
Recognition inFile(const std::vector<int16_t>& file, Recognition r) {
  r.start = inFile(file, r.start);
  r.end = inFile(file, r.end);
  if (r.hasPhrase) phraseInFile(file, &r.phrase);
  for (PhraseData& a : r.alternates) phraseInFile(file, &a);
  return r;
}

}  // namespace

int run(const std::vector<std::string>& args, CommandIo& io) {
  cli::Parsed parsed;
  std::string why;
  const auto usage = [&](const std::string& reason) {
    io.err << "qolm-recognize: " << reason << "\n" << kUsage;
    return 2;
  };
  if (!cli::parse(args, kOptions, &parsed, &why)) return usage(why);
  // Help is answered before the operands are checked, so it works without a grammar or a file.
  if (parsed.has("help")) {
    io.out << kUsage << "\n" << kHelp;
    return 0;
  }
  Options o;
  o.root = parsed.last("root");
  o.json = parsed.has("json");
  o.stats = parsed.has("stats");
  if (parsed.has("alternates") && !cli::number(parsed.last("alternates"), 0, 1000, &o.alternates)) {
    return usage("--alternates takes a number from 0 to 1000, not \"" + parsed.last("alternates") + "\"");
  }
  if (parsed.operands.empty()) return usage("no grammar given");
  if (parsed.operands.size() < 2) return usage("no WAV file given");
  o.grammar = parsed.operands[0];
  o.files.assign(parsed.operands.begin() + 1, parsed.operands.end());
  // Has to come before the tokens are listed, which should be those of the chosen installation.
  if (parsed.has("root") && !cli::useInstallRoot(o.root, &why)) {
    io.err << "qolm-recognize: " << why << "\n";
    return 1;
  }

  sapi::host::RecoHost host;
  const auto tokens = sapi::host::listTokens(sapi::kRecognizerTokens);
  if (tokens.empty()) {
    io.err << "qolm-recognize: no recognizer is installed (no token under HKEY_LOCAL_MACHINE\\"
           << u8(sapi::kRecognizerTokens) << "); install one with qolm-install\n";
    return 1;
  }
  // Prefers the first token that names a class. If none does, the first token is tried anyway, and
  // a failure to open it is reported with its reason.
  const sapi::host::TokenListing* chosen = &tokens[0];
  for (const auto& t : tokens) {
    if (!t.clsid.empty()) {
      chosen = &t;
      break;
    }
  }
  if (FAILED(host.open(chosen->path, &why))) {
    io.err << "qolm-recognize: " << why << "\n";
    return 1;
  }

  // 0x409 is American English, used when the recognizer reports no language.
  const LANGID language = host.language() ? host.language() : LANGID(0x409);
  sapi::host::GrammarLoad grammar = sapi::host::loadGrammarFile(o.grammar, language);
  if (!grammar.ok) {
    for (const auto& e : grammar.errors) io.err << "qolm-recognize: " << sapi::host::describe(e, o.grammar) << "\n";
    return 1;
  }
  // Checked before the grammar is moved into the host, and before audio is spent on a grammar that
  // could give no result.
  bool listening = false;
  for (const auto& r : grammar.grammar.rules) listening = listening || r.active;
  if (!listening) {
    io.err << "qolm-recognize: " << o.grammar << ": no rule has TOPLEVEL=\"ACTIVE\": nothing to listen for\n";
    return 1;
  }
  if (HRESULT hr = host.loadGrammar(std::move(grammar.grammar), nullptr); FAILED(hr)) {
    io.err << "qolm-recognize: " << o.grammar << ": the recognizer refused the grammar (" << sapi::host::hresultText(hr) << ")\n";
    return 1;
  }
  host.setMaxAlternates(uint32_t(o.alternates));

  int status = 0;
  const uint32_t rate = host.format().nSamplesPerSec;
  // Counts the protocol errors already printed. It lives outside the loop because the host's list
  // goes on growing from file to file.
  size_t reported = 0;
  double cpu = 0, audioBytes = 0;
  for (size_t i = 0; i < o.files.size(); ++i) {
    const std::string& name = o.files[i];
    if (o.files.size() > 1) io.err << "qolm-recognize: [" << i + 1 << "/" << o.files.size() << "] " << name << "\n";
    Audio audio = openAudio(name, rate, io.inputFd, &why);
    if (!audio.feed) {
      io.err << "qolm-recognize: " << name << ": " << why << "\n";
      status = 1;
      // A refused file gets a message but no line or JSON object on standard output.
      continue;
    }
    // The number the coming stream will have, counted from 1. It must be taken before recognize
    // adds the stream; the results are picked by it below.
    const uint32_t stream = uint32_t(host.streams().size() + 1);
    const double before = processSeconds();
    const HRESULT hr = host.recognize(*audio.feed, true, audio.live);
    cpu += processSeconds() - before;
    // The audio's own length, as qolm-decode counts it: a file without its
    // lead-in and tail.
    audioBytes += audio.live ? double(host.streams().empty() ? 0 : host.streams().back().bytesRead)
                             : 2.0 * double(audio.file.size());
    audio.feed.reset();
    // There is no jump to the next file here: results that came before the failure are still
    // printed, and the file still gets its line or object.
    if (FAILED(hr)) {
      io.err << "qolm-recognize: " << name << ": the recognizer failed on the stream (" << sapi::host::hresultText(hr) << ")\n";
      status = 1;
    }
    std::vector<Recognition> found;
    for (const Recognition& r : host.recognitions()) {
      if (r.stream == stream) found.push_back(audio.live ? r : inFile(audio.file, r));
    }
    if (o.json) {
      io.out << "{\"file\":" << cli::jsonString(name) << ",\"results\":[";
      for (size_t k = 0; k < found.size(); ++k) io.out << (k ? "," : "") << jsonResult(found[k]);
      io.out << "]}\n";
    } else if (found.empty()) {
      // The tabs keep the number of columns the same as in a line with a result: four, or five
      // with the rank.
      io.out << name << (o.alternates ? "\t\t\t\t\n" : "\t\t\t\n");
    } else {
      for (const Recognition& r : found) {
        // A rejected result keeps its confidence but not its rule and words; without a phrase the
        // confidence is empty too.
        const auto line = [&](size_t rank, const PhraseData* p, bool rejected) {
          io.out << name;
          if (o.alternates) io.out << "\t" << rank;
          io.out << "\t" << (p && !rejected ? u8(p->rule.name) : "") << "\t" << (p && !rejected ? u8(p->text()) : "")
                 << "\t" << (p ? std::to_string(confidence(p->rule.engineConfidence)) : "") << "\n";
        };
        line(1, r.hasPhrase ? &r.phrase : nullptr, r.falseRecognition);
        // The recognition itself has rank 1, so the alternate at index 0 gets rank 2.
        for (size_t k = 0; k < r.alternates.size(); ++k) line(k + 2, &r.alternates[k], r.falseRecognition);
      }
    }
    for (; reported < host.protocolErrors().size(); ++reported) {
      io.err << "qolm-recognize: warning: the recognizer broke the protocol: " << host.protocolErrors()[reported] << "\n";
    }
  }
  if (o.stats) {
    // Two bytes a sample: 320000 bytes at 16000 Hz are 10 seconds. The number of files printed
    // includes refused ones, which add no audio.
    const double audio = audioBytes / (2.0 * rate);
    io.err << "qolm-recognize: " << o.files.size() << " files, " << audio << " s of audio, " << cpu
           << " s CPU time in the recognizer's streams";
    // Guards the division when no stream used measurable time. 10 s of audio in 2 s of CPU time
    // print as 5 x real time.
    if (cpu > 0) io.err << ", " << audio / cpu << " x real time";
    io.err << "\n";
  }
  return status;
}

}  // namespace recognize
