/*
 * Runs one speaking command: it gathers the text, picks and opens a voice, has the host speak the
 * whole of it, and then writes the audio. The command line is checked before the text is read, and
 * the text before a voice is looked for, so simple mistakes are reported early. The host collects
 * audio and events while it speaks; the WAV file, the event lines and the summary are made from
 * them afterwards, so a voice that fails leaves no new output file. Standard output carries either
 * the audio or the text output, never both.
 */
#include "tools/speak/speak_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/hresult_text.h"
#include "platform/sapi/host/phone_set.h"
#include "platform/sapi/host/token.h"
#include "platform/sapi/host/tts_host.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/install_root.h"
#include "tools/cli/json_text.h"
#include "tools/decode/wav_writer.h"

namespace speak {

namespace {

// Printed after the reason for a wrong command line, and above the full help.
constexpr char kUsage[] =
    "usage: qolm-speak [--root DIR] [-o|--output FILE.wav] [-f|--file TEXTFILE] [--xml]\n"
    "                  [--voice NAME] [--events] [--json] [TEXT...]\n";

constexpr char kHelp[] =
    "Speaks text through the voice that qolm-install installed, as an application\n"
    "does, and writes the audio as a WAV file.\n"
    "\n"
    "  TEXT...              the text to speak (joined by blanks)\n"
    "  -f, --file TEXTFILE  the text of a UTF-8 file (\"-\": standard input); without\n"
    "                       TEXT or --file the text is read from standard input\n"
    "  --xml                the text is speech markup: <volume level=\"50\">,\n"
    "                       <rate absspeed=\"-3\">, <pitch middle=\"2\">, <emph>, <spell>,\n"
    "                       <pron sym=\"h eh l ow\">, <silence msec=\"300\"/>,\n"
    "                       <bookmark mark=\"name\"/>, <context id=\"number_digit\">,\n"
    "                       <partofspeech part=\"noun\">, <lang langid=\"409\">, <p>, <s>;\n"
    "                       other tags go to the voice as they stand\n"
    "  -o, --output FILE    the WAV file to write (default, or \"-\": standard output,\n"
    "                       which must not be a terminal)\n"
    "  --voice NAME         the voice whose name or token is NAME (default: the first)\n"
    "  --root DIR           the installation in DIR (made with qolm-install --root\n"
    "                       DIR; default: QOLM_ROOT, else /, and the user's registry)\n"
    "  --events             a line per event on standard output: time in ms, kind\n"
    "                       (sentence, word, bookmark, phoneme, viseme) and what it\n"
    "                       carries\n"
    "  --json               JSON objects instead, one a line: the events (with\n"
    "                       --events) and a summary\n"
    "  -h, --help           this text\n"
    "\n"
    "Exit status: 0 spoken, 1 the text refused, no voice installed or the voice\n"
    "failed, 2 a wrong command line.\n";

const std::vector<cli::Option> kOptions = {
    {"root", 0, true},    {"output", 'o', true}, {"file", 'f', true}, {"xml", 0, false},
    {"voice", 0, true},   {"events", 0, false},  {"json", 0, false},  {"help", 'h', false},
};

// Ignores case for the letters A to Z only, so "Demo" matches "DEMO". Lengths are compared first,
// which also keeps the index within both strings.
bool sameName(const std::string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // Without the step through unsigned char, a byte above 0x7F could be negative and turn into a
    // huge code.
    if (lower(char32_t(static_cast<unsigned char>(a[i]))) != lower(char32_t(b[i]))) return false;
  }
  return true;
}

// Reads until the end of the input; a read error ends it in the same way, with what came so far.
std::string readAll(int fd) {
  std::string out;
  char chunk[8192];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  return out;
}

const char* kindOf(uint16_t id) {
  switch (id) {
    case SPEI_SENTENCE_BOUNDARY: return "sentence";
    case SPEI_WORD_BOUNDARY: return "word";
    case SPEI_TTS_BOOKMARK: return "bookmark";
    case SPEI_PHONEME: return "phoneme";
    case SPEI_VISEME: return "viseme";
    default: return "event";
  }
}

// One event as a line, or as JSON.
std::string describeEvent(const sapi::host::TtsEvent& e, const std::u16string& text, uint32_t rate, bool json) {
  const SPEVENT& ev = e.event;
  // Offsets are bytes of 16-bit mono audio: at 22050 Hz, byte 44100 is 44100 * 1000 / 44100 = 1000
  // ms. The division drops fractions of a millisecond.
  const uint64_t ms = ev.ullAudioStreamOffset * 1000 / (uint64_t(rate) * 2);
  std::string fields, object;
  const auto add = [&](const char* name, const std::string& shown, const std::string& jsonValue) {
    fields += "\t" + shown;
    object += std::string(",\"") + name + "\":" + jsonValue;
  };
  const auto number = [&](const char* name, uint64_t v) { add(name, std::to_string(v), std::to_string(v)); };
  // In a plain line the value is put between quotes as it stands; in JSON it is escaped.
  const auto string = [&](const char* name, const std::string& v) { add(name, "\"" + v + "\"", cli::jsonString(v)); };
  switch (ev.eEventId) {
    case SPEI_SENTENCE_BOUNDARY:
    case SPEI_WORD_BOUNDARY: {
      const uint64_t at = uint64_t(ev.lParam), length = ev.wParam;
      number("position", at);
      number("length", length);
      // substr throws when the start lies beyond the end, so such a position gives an empty text.
      // A length that runs past the end is cut by substr itself.
      string("text", at <= text.size() ? plat::utf16ToUtf8(text.substr(size_t(at), size_t(length))) : "");
      break;
    }
    case SPEI_TTS_BOOKMARK:
      string("name", plat::utf16ToUtf8(e.text));
      number("number", ev.wParam);
      break;
    case SPEI_PHONEME: {
      number("phone", uint64_t(ev.lParam));
      // The phone set takes a zero-terminated string of ids, here with a single phone in it. The
      // names are those of American English whatever the voice's language is.
      const SPPHONEID ids[] = {SPPHONEID(ev.lParam), 0};
      const auto* phones = sapi::host::PhoneSet::forLanguage(sapi::host::kEnglishUs);
      // An id outside 1 to 0xFFFF gets an empty symbol: zero would end the string at once, and a
      // larger value would be cut by the cast to another phone.
      string("symbol", ev.lParam > 0 && ev.lParam <= 0xFFFF ? phones->text(ids) : "");
      number("duration_ms", ev.wParam >> 16);
      // The duration is in the upper part of wParam: 0x00500001 gives 0x50, which is 80 ms.
      break;
    }
    case SPEI_VISEME:
      number("viseme", uint64_t(ev.lParam));
      number("duration_ms", ev.wParam >> 16);
      break;
    default: number("id", ev.eEventId); break;
  }
  if (json) {
    return "{\"time_ms\":" + std::to_string(ms) + ",\"offset\":" + std::to_string(ev.ullAudioStreamOffset) +
           ",\"type\":\"" + kindOf(ev.eEventId) + "\"" + object + "}\n";
  }
  return std::to_string(ms) + "\t" + kindOf(ev.eEventId) + fields + "\n";
}

}  // namespace

int run(const std::vector<std::string>& args, CommandIo& io) {
  cli::Parsed parsed;
  std::string why;
  const auto usage = [&](const std::string& reason) {
    io.err << "qolm-speak: " << reason << "\n" << kUsage;
    return 2;
  };
  if (!cli::parse(args, kOptions, &parsed, &why)) return usage(why);
  if (parsed.has("help")) {
    io.out << kUsage << "\n" << kHelp;
    return 0;
  }
  const bool xml = parsed.has("xml"), events = parsed.has("events"), json = parsed.has("json");
  // The default is the same "-" a user may give, so the checks below treat both alike.
  const std::string output = parsed.last("output", "-");
  if (parsed.has("file") && !parsed.operands.empty()) return usage("give the text as arguments or with --file, not both");
  if (output.empty()) return usage("--output needs a file name");
  // Event lines mixed into the WAV data would spoil both, so these options need a named file.
  if (output == "-" && (events || json)) return usage("--events and --json print to standard output: name a WAV file with -o");
  if (output == "-" && io.outputIsTerminal) return usage("standard output is a terminal: name a WAV file with -o");
  // Has to come before the voices are listed, which should be those of the chosen installation.
  if (parsed.has("root") && !cli::useInstallRoot(parsed.last("root"), &why)) {
    io.err << "qolm-speak: " << why << "\n";
    return 1;
  }

  // The text, in UTF-8.
  std::string source = "the arguments", bytes;
  if (!parsed.operands.empty()) {
    for (size_t i = 0; i < parsed.operands.size(); ++i) bytes += (i ? " " : "") + parsed.operands[i];
  } else if (parsed.has("file") && parsed.last("file") != "-") {
    source = parsed.last("file");
    std::error_code ec;
    std::ifstream in;
    // Opening a directory as a stream can succeed on Linux and then read nothing, so only regular
    // files are opened. With `ec` a failing lookup gives false instead of an exception.
    if (std::filesystem::is_regular_file(source, ec)) in.open(source, std::ios::binary);
    if (!in.is_open()) {
      io.err << "qolm-speak: " << source << ": cannot be read\n";
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    source = "standard input";
    bytes = readAll(io.inputFd);
  }
  std::u16string text = plat::utf8ToWide(bytes);
  // A byte order mark at the start is not text; left in, it would make a blank file look as if it
  // had something to speak.
  if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
  // Stays true for an empty text, because the loop doesn't run, so empty and blank input are
  // refused together.
  bool blank = true;
  for (char16_t c : text) blank = blank && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n');
  if (blank) {
    io.err << "qolm-speak: " << source << ": nothing to speak\n";
    return 1;
  }

  const auto voices = sapi::host::listTokens(sapi::kVoiceTokens);
  if (voices.empty()) {
    io.err << "qolm-speak: no voice is installed (no token under HKEY_LOCAL_MACHINE\\"
           << plat::utf16ToUtf8(sapi::kVoiceTokens) << "); install one with qolm-install\n";
    return 1;
  }
  // Points into `voices`, which therefore has to live until the summary prints the voice's key.
  const sapi::host::TokenListing* voice = nullptr;
  if (parsed.has("voice")) {
    std::string names;
    for (const auto& v : voices) {
      // The first match wins, on the name or the token's key. The loop still goes on, because the
      // message for a failed search lists all the voices.
      if (!voice && (sameName(parsed.last("voice"), v.name) || sameName(parsed.last("voice"), v.key))) voice = &v;
      names += (names.empty() ? "" : ", ") + plat::utf16ToUtf8(v.name.empty() ? v.key : v.name);
    }
    if (!voice) {
      io.err << "qolm-speak: no voice is named " << parsed.last("voice") << " (installed: " << names << ")\n";
      return 1;
    }
  } else {
    // Without --voice the first token that names a class is taken; if none does, the first one is
    // tried and open decides.
    voice = &voices[0];
    for (const auto& v : voices) {
      if (!v.clsid.empty()) {
        voice = &v;
        break;
      }
    }
  }

  sapi::host::TtsHost host;
  if (FAILED(host.open(voice->path, &why))) {
    io.err << "qolm-speak: " << why << "\n";
    return 1;
  }
  // Asked for only after open, since it is the voice's language; American English stands in when
  // the voice reports none.
  const LANGID language = host.language() ? host.language() : sapi::host::kEnglishUs;
  // Kept until the end: the word and sentence positions in the events are looked up in its text,
  // which for markup need not be the source text.
  std::unique_ptr<sapi::host::SpeakText> fragments;
  if (xml) {
    sapi::host::MarkupError e;
    fragments = sapi::host::parseMarkup(text, language, &e);
    if (!fragments) {
      io.err << "qolm-speak: " << source << ":" << e.line << ":" << e.column << ": " << e.message << "\n";
      return 1;
    }
  } else {
    fragments = sapi::host::plainText(text, language);
  }
  if (HRESULT hr = host.speak(*fragments); FAILED(hr)) {
    io.err << "qolm-speak: the voice failed (" << sapi::host::hresultText(hr) << ")\n";
    return 1;
  }
  // Warnings only; the audio is still written and the exit status stays 0.
  for (const auto& p : host.protocolErrors()) io.err << "qolm-speak: warning: the voice broke the protocol: " << p << "\n";

  wav::Format format;
  format.sampleRate = host.format().nSamplesPerSec;
  // Encoded in memory as a whole, so the header can give the final length even when the output is
  // a pipe that can't be rewound.
  const std::vector<uint8_t> file = wav::encode(format, host.audio().data(), host.audio().size());
  if (output == "-") {
    io.out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    io.out.flush();
  } else if (!wav::writeFile(output, file)) {
    io.err << "qolm-speak: " << output << ": cannot be written\n";
    return 1;
  }
  // Reached with a named file only, after it was written, so an event listing on standard output
  // means that the audio is there.
  if (events) {
    for (const auto& e : host.events()) io.out << describeEvent(e, fragments->text(), format.sampleRate, json);
  }
  if (json) {
    // The duration follows the same rule as the event times: 88200 bytes at 22050 Hz are 2000 ms.
    // "events" is the number the host collected, given even without --events.
    io.out << "{\"output\":" << cli::jsonString(output) << ",\"voice\":" << cli::jsonString(plat::utf16ToUtf8(voice->key))
           << ",\"sample_rate\":" << format.sampleRate << ",\"bytes\":" << host.audio().size()
           << ",\"duration_ms\":" << host.audio().size() * 1000 / (uint64_t(format.sampleRate) * 2)
           << ",\"events\":" << host.events().size() << "}\n";
  }
  return 0;
}

}  // namespace speak
