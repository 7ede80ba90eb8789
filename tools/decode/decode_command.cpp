#include "tools/decode/decode_command.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "tools/decode/decoder.h"
#include "tools/decode/wav_reader.h"
#include "tools/decode/word_list_context.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/description_reader.h"

namespace decode {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: qolm-decode [--lang FILE] [--reject N] [--param ID=VALUE]... [--stats]\n"
    "                   (--context FILE | --words FILE [--g2p DIR]) WAV...";
constexpr int kDefaultRejection = 4000;  // the engine server's default absolute rejection threshold
constexpr size_t kManyFiles = 20;        // from this many files on, progress goes to standard error

struct Options {
  std::string lang, context, words, g2p;
  int reject = kDefaultRejection;
  bool stats = false;
  std::vector<RecognizerParam> params;
  std::vector<std::string> wavs;
};

// False (with the reason) for a wrong command line.
bool parse(const std::vector<std::string>& args, Options* o, std::string* why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        *why = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    if (a == "--lang") {
      if (!value(&o->lang)) return false;
    } else if (a == "--context") {
      if (!value(&o->context)) return false;
    } else if (a == "--words") {
      if (!value(&o->words)) return false;
    } else if (a == "--g2p") {
      if (!value(&o->g2p)) return false;
    } else if (a == "--reject") {
      std::string v;
      if (!value(&v)) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 0 || n > 10000) {
        *why = "--reject takes a confidence from 0 to 10000, not \"" + v + "\"";
        return false;
      }
      o->reject = int(n);
    } else if (a == "--param") {
      std::string v;
      if (!value(&v)) return false;
      char* end = nullptr;
      const unsigned long id = std::strtoul(v.c_str(), &end, 10);
      const long n = *end == '=' && end != v.c_str() ? std::strtol(end + 1, &end, 10) : 0;
      if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])) || *end || v.back() == '=' ||
          v.find('=') == std::string::npos || id > 0xFFFF || n < INT32_MIN || n > INT32_MAX) {
        *why = "--param takes ID=VALUE, two integers, not \"" + v + "\"";
        return false;
      }
      o->params.push_back({uint32_t(id), int32_t(n)});
    } else if (a == "--stats") {
      o->stats = true;
    } else if (a == "--") {
      o->wavs.insert(o->wavs.end(), args.begin() + long(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      *why = "unknown option " + a;
      return false;
    } else {
      o->wavs.push_back(a);
    }
  }
  if (o->context.empty() && o->words.empty()) *why = "--context or --words is required";
  else if (!o->context.empty() && !o->words.empty()) *why = "--context and --words do not go together";
  else if (!o->g2p.empty() && o->words.empty()) *why = "--g2p goes with --words";
  else if (o->wavs.empty()) *why = "no WAV file given";
  return why->empty();
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(path + ": cannot be read");
  return bytes;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

std::string bundledLanguage(const std::string& executable) {
  std::vector<fs::path> candidates;
#ifdef QOLM_DATA_DIRECTORY
  candidates.push_back(fs::path(QOLM_DATA_DIRECTORY) / kBundledLanguageFile);
#endif
  std::error_code error;
  fs::path at = fs::weakly_canonical(fs::path(executable), error).parent_path();
  for (int up = 0; up < 4 && !at.empty(); ++up, at = at.parent_path()) {
    candidates.push_back(at / "data" / kBundledLanguageFile);
    candidates.push_back(at / "share" / "qolm" / kBundledLanguageFile);
    if (at == at.root_path()) break;
  }
  for (const fs::path& c : candidates) {
    if (fs::is_regular_file(c, error)) return c.string();
  }
  return {};
}

std::vector<uint8_t> contextImage(const std::vector<uint8_t>& file) {
  const size_t look = std::min<size_t>(file.size(), 512);
  if (file.empty() || std::memchr(file.data(), 0, look)) return file;
  return fixtures::writeContextImage(
      fixtures::readContextDescription(std::string(file.begin(), file.end())));
}

int run(const std::vector<std::string>& args, CommandIo& io) {
  Options o;
  std::string why;
  if (!parse(args, &o, &why)) {
    io.err << "qolm-decode: " << why << "\n" << kUsage << "\n";
    return 2;
  }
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
    const std::vector<uint8_t> language = readBytes(o.lang);
    std::vector<uint8_t> image;
    std::vector<std::string> entryWords;  // from the word list's grammar; else the dictionary names them
    const std::string& contextFile = o.words.empty() ? o.context : o.words;
    try {
      if (o.words.empty()) {
        image = contextImage(readBytes(o.context));
      } else {
        const std::vector<uint8_t> list = readBytes(o.words);
        WordListContext c = compileWordList(language, readWordList(std::string(list.begin(), list.end())),
                                            pluginFolder(o.g2p.empty() ? bundledPluginFolder() : o.g2p));
        image = std::move(c.image);
        entryWords = std::move(c.entryWords);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(contextFile + ": " + e.what());
    }
    try {
      decoder = std::make_unique<Decoder>(language, image, o.params, entryWords);
    } catch (const std::exception& e) {
      throw std::runtime_error(o.lang + " with " + contextFile + ": " + e.what());
    }
  } catch (const std::exception& e) {
    io.err << "qolm-decode: " << e.what() << "\n";
    return 2;
  }

  const size_t total = o.wavs.size();
  const size_t step = std::max<size_t>(1, total / 20);
  size_t failed = 0, samples = 0;
  double cpu = 0;
  for (size_t n = 0; n < total; ++n) {
    const std::string& name = o.wavs[n];
    const wav::ReadResult file = wav::readFile(name);
    if (!file.ok) {
      io.err << "qolm-decode: " << name << ": " << file.error << "\n";
      ++failed;
    } else {
      const double before = threadSeconds();
      const Recognition r = decoder->recognize(file.samples);
      cpu += threadSeconds() - before;
      samples += file.samples.size();
      if (!r.ok) {
        io.err << "qolm-decode: " << name << ": " << r.error << "\n";
        ++failed;
      } else {
        io.out << name << '\t';
        if (o.reject == 0 || (r.confidence >= o.reject && !r.loopBetter)) {
          for (size_t w = 0; w < r.words.size(); ++w) io.out << (w ? " " : "") << r.words[w];
        }
        io.out << '\t' << r.confidence << '\n';
      }
    }
    if (total >= kManyFiles && ((n + 1) % step == 0 || n + 1 == total)) {
      io.err << "qolm-decode: " << n + 1 << "/" << total << " files\n";
    }
  }
  io.out.flush();
  if (o.stats) {
    const double audio = double(samples) / 16000.0;
    io.err << "qolm-decode: " << total - failed << " files, " << audio << " s of audio, " << cpu
           << " s decoding CPU time";
    if (cpu > 0) io.err << ", " << audio / cpu << " x real time";
    if (io.heapPeak) io.err << ", engine heap peak " << io.heapPeak() << " bytes";
    io.err << "\n";
  }
  if (failed) io.err << "qolm-decode: " << failed << " of " << total << " files failed\n";
  return failed ? 1 : 0;
}

}  // namespace decode
