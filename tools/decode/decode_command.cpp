/*
 * Runs the command from its arguments to the exit status. The options are parsed and checked, the
 * language data is chosen, and one decoder is built from it and the context or word list; a
 * failure up to there ends the run with status 2. The same decoder then takes the WAV files in
 * order, and each result is printed before the next file is read. Errors travel as exceptions: one
 * in the setup stops the command, one in a file is reported and counted, and the count decides
 * between status 0 and 1.
 */
#include "tools/decode/decode_command.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "recognizer/engine/asrspill/asrspill.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/input_file.h"
#include "tools/decode/decode_help.h"
#include "tools/decode/decoder.h"
#include "tools/decode/recognition_road.h"
#include "tools/decode/wav_reader.h"
#include "tools/decode/word_list_context.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/description_reader.h"

namespace decode {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRejection = 4000;  // the engine server's default absolute rejection threshold
constexpr size_t kManyFiles = 20;        // from this many files on, progress goes to standard error

const std::vector<cli::Option> kOptions = {
    {"lang", 0, true},  {"context", 0, true}, {"words", 0, true},     {"g2p", 0, true},    {"reject", 0, true},
    {"param", 0, true}, {"no-loop", 0, false}, {"why", 0, false},     {"max-bytes", 0, true},
    {"stats", 0, false}, {"help", 'h', false}};

struct Options {
  std::string lang, context, words, g2p;
  int reject = kDefaultRejection;
  bool why = false, stats = false, help = false;
  uint64_t maxBytes = cli::kDefaultMaxInputBytes;
  std::vector<RecognizerParam> params;
  std::vector<std::string> wavs;
};

// ID=VALUE, two integers.
bool param(const std::string& v, RecognizerParam* out) {
  // Splits at the first '=', so "17=0" gives id 17 and value 0. A second '=' would land in the
  // value and has to get past the number check there.
  const size_t eq = v.find('=');
  long id = 0, value = 0;
  if (eq == std::string::npos || !cli::number(v.substr(0, eq), 0, 0xFFFF, &id) ||
      !cli::number(v.substr(eq + 1), INT32_MIN, INT32_MAX, &value)) {
    return false;
  }
  *out = {uint32_t(id), int32_t(value)};
  return true;
}

// False (with the reason) for a wrong command line.
bool parse(const std::vector<std::string>& args, Options* o, std::string* why) {
  cli::Parsed p;
  if (!cli::parse(args, kOptions, &p, why)) return false;
  // Help is taken before the checks on values and required options, so --help works without a
  // context or a WAV file.
  if (p.has("help")) {
    o->help = true;
    return true;
  }
  o->lang = p.last("lang");
  o->context = p.last("context");
  o->words = p.last("words");
  o->g2p = p.last("g2p");
  o->why = p.has("why");
  o->stats = p.has("stats");
  if (p.has("reject")) {
    long n = 0;
    if (!cli::number(p.last("reject"), 0, 10000, &n)) {
      *why = "--reject takes a confidence from 0 to 10000, not \"" + p.last("reject") + "\"";
      return false;
    }
    o->reject = int(n);
  }
  if (p.has("max-bytes")) {
    long n = 0;
    if (!cli::number(p.last("max-bytes"), 1, LONG_MAX, &n)) {
      *why = "--max-bytes takes a number of bytes, not \"" + p.last("max-bytes") + "\"";
      return false;
    }
    o->maxBytes = uint64_t(n);
  }
  if (p.has("param")) {
    for (const std::string& v : p.values.at("param")) {
      RecognizerParam pair{};
      if (!param(v, &pair)) {
        *why = "--param takes ID=VALUE, two integers, not \"" + v + "\"";
        return false;
      }
      o->params.push_back(pair);
    }
  }
  // Comes after the --param pairs in the list, whatever the order on the command line.
  if (p.has("no-loop")) o->params.push_back({kAsrParamExtraEventEnable, 0});
  o->wavs = p.operands;
  // The first test that fits gives the reason. The --g2p test is reached with exactly one of
  // --context and --words set, so there an empty word list means a context was given.
  if (o->context.empty() && o->words.empty()) *why = "--context or --words is required";
  else if (!o->context.empty() && !o->words.empty()) *why = "--context and --words do not go together";
  else if (!o->g2p.empty() && o->words.empty()) *why = "--g2p goes with --words";
  else if (o->wavs.empty()) *why = "no WAV file given";
  return why->empty();
}

std::vector<uint8_t> readInput(const std::string& path, uint64_t maxBytes) {
  cli::InputFile f = cli::readInputFile(path, maxBytes);
  if (!f.ok) throw std::runtime_error(path + ": " + f.error);
  // The bytes are a member of f, which a plain return would copy; the move saves copying a large
  // input.
  return std::move(f.bytes);
}

// CPU time of the calling thread: waiting, and work done on other threads, do not count.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds with two decimals: positions are whole frames of 10 ms.
std::string seconds(uint32_t samples) {
  char text[32];
  // At 16000 samples a second, sample 24000 prints as "1.50".
  std::snprintf(text, sizeof text, "%.2f", double(samples) / 16000.0);
  return text;
}

// Why an utterance's words are kept or not; "" when they are.
std::string rejection(const Utterance& u, int threshold) {
  // Tested first, so that a threshold of 0 also keeps the words of an utterance whose loop scored
  // better.
  if (threshold == 0) return "";
  if (u.loopBetter) return "rejected: the speech-sound loop scored better";
  // A confidence that the recognizer never computed rejects nothing.
  if (u.confidence != kNoConfidence && u.confidence < threshold) {
    return "rejected: confidence " + std::to_string(u.confidence) + " below threshold " + std::to_string(threshold);
  }
  return "";
}

// The file's lines: one per utterance, or one saying that no speech was found.
void printFile(std::ostream& out, const std::string& name, const FileRecognition& r, const Options& o) {
  if (r.utterances.empty()) {
    // The four tabs leave the start, end and words columns empty and put the 0 in the confidence
    // column, so the line has the same columns as one for an utterance.
    out << name << "\t\t\t\t0" << (o.why ? "\tno speech found" : "") << '\n';
  }
  for (const Utterance& u : r.utterances) {
    const std::string rejected = rejection(u, o.reject);
    // A result without positions leaves the span empty.
    out << name << '\t' << (u.timed ? seconds(u.start) : "") << '\t' << (u.timed ? seconds(u.end) : "") << '\t';
    if (rejected.empty()) {
      for (size_t w = 0; w < u.words.size(); ++w) out << (w ? " " : "") << u.words[w];
    }
    // The confidence is printed for rejected utterances too, so a reader can see how far below the
    // threshold they fell.
    out << '\t' << u.confidence;
    if (o.why) out << '\t' << (!rejected.empty() ? rejected : u.words.empty() ? "no words recognized" : "recognized");
    out << '\n';
  }
  out.flush();
}

// The recognizer over the language data and the context or word list; throws
// std::runtime_error naming the file at fault.
std::unique_ptr<Decoder> makeDecoder(const Options& o) {
  // The two try blocks decide which file gets the blame. Reading and compiling the context or word
  // list is reported under that file's name, while a refusal by the decoder tells through its
  // input field whether the language data, the context or the pair did not fit. Other exceptions
  // from the decoder pass through unchanged to run.
  const std::vector<uint8_t> language = readInput(o.lang, o.maxBytes);
  std::vector<uint8_t> image;
  std::vector<std::string> entryWords;  // from the word list's grammar; else the dictionary names them
  const std::string& contextFile = o.words.empty() ? o.context : o.words;
  const std::vector<uint8_t> file = readInput(contextFile, o.maxBytes);
  try {
    if (o.words.empty()) {
      image = contextImage(file);
    } else {
      WordListContext c = compileWordList(language, readWordList(std::string(file.begin(), file.end())),
                                          pluginFolder(o.g2p.empty() ? bundledPluginFolder() : o.g2p));
      image = std::move(c.image);
      entryWords = std::move(c.entryWords);
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(contextFile + ": " + e.what());
  }
  try {
    return std::make_unique<Decoder>(language, image, o.params, entryWords);
  } catch (const RoadRefusal& e) {
    const std::string who = e.input == RoadRefusal::Input::kLanguage  ? o.lang
                            : e.input == RoadRefusal::Input::kContext ? contextFile
                                                                      : o.lang + " with " + contextFile;
    throw std::runtime_error(who + ": " + e.what());
  }
}

}  // namespace

std::string bundledLanguage(const std::string& executable) {
  std::vector<fs::path> candidates;
#ifdef QOLM_DATA_DIRECTORY
  candidates.push_back(fs::path(QOLM_DATA_DIRECTORY) / kBundledLanguageFile);
#endif
  std::error_code error;
  fs::path at = fs::weakly_canonical(fs::path(executable), error).parent_path();
  // Tries the executable's folder and up to three above it. For /src/build/tools/qolm-decode these
  // are /src/build/tools, /src/build, /src and /, each with data/ before share/qolm/.
  for (int up = 0; up < 4 && !at.empty(); ++up, at = at.parent_path()) {
    candidates.push_back(at / "data" / kBundledLanguageFile);
    candidates.push_back(at / "share" / "qolm" / kBundledLanguageFile);
    // The parent of the root is the root itself, so going on would add the same candidates again.
    if (at == at.root_path()) break;
  }
  // The error code keeps an unreadable or missing candidate from throwing; it counts as not found
  // and the search goes on.
  for (const fs::path& c : candidates) {
    if (fs::is_regular_file(c, error)) return c.string();
  }
  return {};
}

std::vector<uint8_t> contextImage(const std::vector<uint8_t>& file) {
  if (file.empty()) throw std::runtime_error("an empty file, neither a context description nor an image");
  // Must come before the NUL test: ASCII text in UTF-16 has a zero in every second byte and would
  // pass for an image.
  if (file.size() >= 2 && ((file[0] == 0xFF && file[1] == 0xFE) || (file[0] == 0xFE && file[1] == 0xFF))) {
    throw std::runtime_error("UTF-16 text: a context description is 8-bit text (ASCII or UTF-8)");
  }
  const size_t look = std::min<size_t>(file.size(), 512);
  if (std::memchr(file.data(), 0, look)) return file;
  return fixtures::writeContextImage(
      fixtures::readContextDescription(std::string(file.begin(), file.end())));
}

int run(const std::vector<std::string>& args, CommandIo& io) {
  Options o;
  std::string why;
  if (!parse(args, &o, &why)) {
    io.err << "qolm-decode: " << why << "\n" << kUsage << "(qolm-decode --help describes every option)\n";
    return 2;
  }
  if (o.help) {
    io.out << kUsage << "\n" << kHelp;
    return 0;
  }
  // An explicit --lang skips the search altogether; a wrong path there is reported by makeDecoder
  // and does not fall back to the bundled data.
  if (o.lang.empty()) {
    o.lang = bundledLanguage(io.executable);
    if (o.lang.empty()) {
      io.err << "qolm-decode: no bundled language data (" << kBundledLanguageFile
             << " in data/): give one with --lang\n";
      return 2;
    }
  }
  std::unique_ptr<Decoder> decoder;
  try {
    decoder = makeDecoder(o);
  } catch (const std::exception& e) {
    io.err << "qolm-decode: " << e.what() << "\n";
    return 2;
  }

  const size_t total = o.wavs.size();
  // About twenty progress lines however many files there are: 100 files give a line every 5. The
  // floor of 1 keeps the remainder below from dividing by zero when there are fewer than 20.
  const size_t step = std::max<size_t>(1, total / 20);
  size_t failed = 0, samples = 0;
  double cpu = 0;
  for (size_t n = 0; n < total; ++n) {
    const std::string& name = o.wavs[n];
    // Whatever goes wrong with one file, the next one follows.
    try {
      const wav::ReadResult file = wav::readFile(name, wav::kSampleRate, o.maxBytes);
      if (!file.ok) throw std::runtime_error(file.error);
      // The clock runs around recognition alone, so reading the WAV file does not count as
      // decoding time.
      const double before = threadSeconds();
      const FileRecognition r = decoder->recognizeFile(file.samples);
      cpu += threadSeconds() - before;
      // Counted before the error test, so that a file whose recognition reports an error adds its
      // length as well as its CPU time and the ratio stays consistent.
      samples += file.samples.size();
      if (!r.error.empty()) throw std::runtime_error(r.error);
      printFile(io.out, name, r, o);
    } catch (const std::exception& e) {
      io.err << "qolm-decode: " << name << ": " << e.what() << "\n";
      ++failed;
    }
    // Outside the try block, so failed files move the progress on too; the last file gets a line
    // even when it is not on a step.
    if (total >= kManyFiles && ((n + 1) % step == 0 || n + 1 == total)) {
      io.err << "qolm-decode: " << n + 1 << "/" << total << " files\n";
    }
  }
  io.out.flush();
  if (o.stats) {
    const double audio = double(samples) / 16000.0;
    io.err << "qolm-decode: " << total - failed << " files, " << audio << " s of audio, " << cpu
           << " s decoding CPU time";
    // Audio seconds per CPU second: 60 s decoded in 2 s print as 30 x real time. Without measured
    // time there is nothing to divide by.
    if (cpu > 0) io.err << ", " << audio / cpu << " x real time";
    if (io.heapPeak) io.err << ", engine heap peak " << io.heapPeak() << " bytes";
    io.err << "\n";
  }
  if (failed) io.err << "qolm-decode: " << failed << " of " << total << " files failed\n";
  return failed ? 1 : 0;
}

}  // namespace decode
