/*
 * Adds the speech server's part to an installation plan and builds the text of the two files that
 * are written rather than copied. addTextToSpeech queues the libraries and takes the contents from
 * ttsConfiguration and englishConversionTable, so nothing touches the disk here. The configuration
 * refers to the queued libraries and to the conversion table by name, so the names in both places
 * have to agree. The plan must already hold the voice token's key, because the class is added to
 * keys found there.
 */
#include "tools/install/tts_plan.h"

#include <iterator>

#include "sapi/synthesizer/engine/tts_class_id.h"
#include "tools/fixtures/phone_conv_writer.h"

namespace install {

namespace {

// The folder stands here in UTF-16 for the plan and again in kCore and kLogging as bytes for the
// configuration. Change all three together, along with the file names in addTextToSpeech.
constexpr char16_t kTtsFolder[] = u"\\qolm\\tts\\";
constexpr char kCore[] = "\\qolm\\tts\\qolm_ttscore.dll";
constexpr char kLogging[] = "\\qolm\\tts\\logging.dll";
// addTextToSpeech spells this name out again for the file it writes; the two must stay equal.
constexpr char kConversionFile[] = "enu-sapi5.phoneconv";

// Gives one component's lines: "key=library,entry", then a "tag@key=" line for each tag. With an
// empty library the entry is dropped too, so "eng/qolm" becomes "eng/qolm=" and its tags, while
// "xlit/1252" has its library and entry, followed by "tag@xlit/1252=LANGUAGE,ENU".
std::string component(const std::string& key, const std::string& library, const std::string& entry,
                      std::initializer_list<const char*> tags) {
  std::string s = key + "=" + (library.empty() ? "" : library + "," + entry) + "\n";
  for (const char* t : tags) s += "tag@" + key + "=" + t + "\n";
  return s;
}

// The demo language's SAPI phones (the runtime's American English set, ids
// from 1 in this order) as the core's engine phonemes.
struct Phone {
  const char* sapi;
  const char* engine;
};
constexpr Phone kEnglish[] = {
    {"aa", "A"},   {"ae", "@"},   {"ah", "^"},    {"ao", "O"},     {"aw", "a&u"}, {"ax", "$"},   {"ay", "a&I"},
    {"b", "b"},    {"ch", "t&S"}, {"d", "d"},     {"dh", "D"},     {"eh", "E"},   {"er", "E0"},  {"ey", "e&I"},
    {"f", "f"},    {"g", "g"},    {"h", "h"},     {"ih", "I"},     {"iy", "i"},   {"jh", "d&Z%j"}, {"k", "k"},
    {"l", "l~"},   {"m", "m"},    {"n", "n"},     {"ng", "nK"},    {"ow", "o&U"}, {"oy", "E&$"}, {"p", "p"},
    {"r", "R+"},   {"s", "s"},    {"sh", "Z"},    {"t", "t"},      {"th", "T"},   {"uh", "U"},   {"uw", "u"},
    {"v", "v"},    {"w", "w"},    {"y", "j"},     {"z", "z"},      {"zh", "Z"},
};
// The runtime's English phone symbols in id order (1 = "-").
constexpr const char* kSapiOrder[] = {
    "-",  "!",  "&",  ",",  ".",  "?",  "_",  "1",  "2",  "aa", "ae", "ah", "ao", "aw", "ax", "ay", "b",
    "ch", "d",  "dh", "eh", "er", "ey", "f",  "g",  "h",  "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng",
    "ow", "oy", "p",  "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh",
};

}  // namespace

std::string ttsConfiguration(const TtsParts& parts) {
  // The server's own components come from the library as it is installed.
  std::string server;
  // Each UTF-16 unit is cut to one byte, which keeps the path intact as long as it is ASCII.
  for (char16_t c : serverTarget(parts.server)) server += char(c);
  const bool withLogging = !parts.logging.empty();
  std::string s = "[Modules]\n";
  s += component("xcoder", server, "xcoder_GetInterface", {});
  s += component("xlit/1252", server, "xlit_1252_GetInterface", {"LANGUAGE,ENU"});
  s += component("eng/qolm", "", "", {"COMPTYPE,TTSENGINE", "NAME,Qolm Speech", "VERSION,1.0"});
  s += component("lng/enu", "", "", {"NAME,English", "LANGUAGE,enu", "ISOCODE,en-US"});
  s += component("pp/text/enu", kCore, "pp_GetInterface", {"NAME,Text", "LANGUAGE,enu", "PRIORITY,20"});
  s += component("g2p/enu", kCore, "g2p_GetInterface", {});
  s += component("vf/enu/demo/full", kCore, "vf_GetInterface",
                 {"COMPTYPE,VOICEFONT", "NAME,demo", "LANGUAGE,enu", "REDUCTIONTYPE,full", "PRIORITY,40",
                  "VOICEAGE,Adult", "VOICETYPE,Female", "ESPEAKVOICE,en-us"});
  s += component("vf/tl/enu/demo/22", "", "",
                 {"COMPTYPE,TONALITHDATA", "NAME,demo", "LANGUAGE,enu", "REDUCTIONTYPE,full", "CODER,pcm",
                  "VOICEFREQUENCY,22", "PRIORITY,10", "BITRATE,352", "OVERHEADFRAMES,2"});
  s += component("synth/pcm", "", "", {"VOICEFREQUENCY,22"});
  s += component("mparser/4sml", kCore, "mprs_GetInterface", {"NAME,4SML"});
  // addTextToSpeech makes the same test before it queues the library, so the configuration names
  // the component only when it is installed.
  if (withLogging) s += component("logging", kLogging, "logging_GetInterface", {});
  s += std::string("conv/sapi5/ENU=") + kConversionFile + ",DATAMMAP\n";
  return s;
}

// A phone's id is its index in kSapiOrder plus one: "aa" at index 9 gets 10. A symbol missing from
// that list would be left out without an error. The marks and digits at its start have no engine
// phoneme and so no entry.
std::string englishConversionTable() {
  std::vector<fixtures::PhoneConvEntry> entries;
  for (const Phone& p : kEnglish) {
    for (size_t i = 0; i < std::size(kSapiOrder); ++i) {
      if (std::string(kSapiOrder[i]) == p.sapi) entries.push_back({{uint16_t(i + 1)}, p.engine});
    }
  }
  const std::vector<uint8_t> bytes = fixtures::writePhoneConvTable(1, 8, entries);
  // The string carries binary data, so its length counts, not a terminating zero.
  return std::string(bytes.begin(), bytes.end());
}

void addTextToSpeech(Plan* plan, const TtsParts& parts) {
  // Returning before the first change keeps the plan free of a voice class that no installed
  // server would provide.
  if (parts.server.empty()) return;
  const std::u16string folder(kTtsFolder);
  plan->servers.push_back({parts.server, serverTarget(parts.server), {tts::CLSID_QOLMTL_DvEngine}});
  plan->files.push_back({parts.core, folder + u"qolm_ttscore.dll", true});
  if (!parts.logging.empty()) plan->files.push_back({parts.logging, folder + u"logging.dll", true});
  plan->written.push_back({folder + u"qxconfig.ini", ttsConfiguration(parts)});
  // The voice language's key: its user dictionaries ("1" to "10") and the
  // bound of its volume.
  plan->keys.push_back({plat::kHkeyLocalMachine,
                        std::u16string(kTtsInstallKey) + u"\\ENU",
                        {{plat::kHkeyLocalMachine, u"", u"MaxVolume", plat::kRegSz, u"100"}}});
  plan->written.push_back({folder + u"enu-sapi5.phoneconv", englishConversionTable()});
  // The token's key is found by a part of its name, so keys queued after this call would not get
  // the class.
  for (KeyItem& k : plan->keys) {
    if (k.key.find(u"QOLMTL_ENU_demo") != std::u16string::npos)
      k.values.push_back({plat::kHkeyLocalMachine, u"", sapi::kTokenClsid, plat::kRegSz,
                          com::guidText(tts::CLSID_QOLMTL_DvEngine)});
  }
}

}  // namespace install
