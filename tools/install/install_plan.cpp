#include "tools/install/install_plan.h"

#include <cctype>

#include "platform/com/com_guid.h"
#include "sapi/recognizer/engine/engine_class.h"

namespace install {

namespace {

// The recognizer's base directory on the device; the token's file values
// are relative to it.
constexpr char16_t kRecognizerFolder[] = u"\\qolm\\asr\\";
constexpr char16_t kLanguageData[] = u"enu-demo.langdata";
// The demo language: American English.
constexpr char16_t kLanguageHex[] = u"409";
constexpr char16_t kLanguageDecimal[] = u"1033";
// Words whose pronunciations the grapheme-to-phoneme plug-in found, kept
// for the next lookups of a run.
constexpr uint32_t kCacheCapacity = 1000;
// The demo language's grapheme-to-phoneme plug-in and the file its answers
// are kept in between runs.
constexpr char16_t kG2pPlugin[] = u"qolmg2penu.dll";
constexpr char16_t kG2pCacheFile[] = u"enu-g2p.cache";
// A bare library name is loaded from the root.
constexpr char16_t kLogLibrary[] = u"\\qolmpaxellog.dll";

// The text-to-speech server's folder, where its broker configuration and
// voice data go.
constexpr char16_t kTtsFolder[] = u"\\qolm\\tts\\";

ValueItem text(std::u16string key, std::u16string name, std::u16string value) {
  return {plat::kHkeyLocalMachine, std::move(key), std::move(name), plat::kRegSz, std::move(value)};
}

ValueItem dword(std::u16string key, std::u16string name, uint32_t value) {
  return {plat::kHkeyLocalMachine, std::move(key), std::move(name), plat::kRegDword, u"", value};
}

KeyItem recognizerToken() {
  return {plat::kHkeyLocalMachine,
          std::u16string(sapi::kRecognizerTokens) + u"\\QOLMSREngine",
          {
              text(u"", u"", u"qolm recognizer, English (demo)"),
              text(u"Attributes", u"Language", kLanguageHex),
              text(u"Attributes", u"Name", u"qolm recognizer"),
              text(u"Languages", kLanguageDecimal, kLanguageData),
              dword(u"Parameters", u"G2PCacheCapacity", kCacheCapacity),
              // The engine's own defaults, written out so that they can be
              // changed where the token is.
              dword(u"Parameters", u"LowConfidenceThreshold", 20),
              dword(u"Parameters", u"NormalConfidenceThreshold", 50),
              dword(u"Parameters", u"HighConfidenceThreshold", 80),
              dword(u"Parameters", u"AbsoluteRejectionThreshold", 4000),
          }};
}

// The voice of the text-to-speech server's demo voice set; its names are
// those of the voice set's configuration.
KeyItem voiceToken() {
  return {plat::kHkeyLocalMachine,
          std::u16string(sapi::kVoiceTokens) + u"\\QOLMTL_ENU_demo",
          {
              text(u"", u"", u"qolm voice demo, English"),
              text(u"Attributes", u"Language", kLanguageHex),
              text(u"Attributes", u"Name", u"demo"),
              text(u"", u"VoiceName", u"demo"),
              text(u"", u"Language", u"English"),
              text(u"", u"LangCode", u"ENU"),
              text(u"", u"Frequency", u"22"),
              text(u"", u"Reduction", u"FULL"),
          }};
}

bool nameUnit(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

}  // namespace

Plan builtInPlan(const std::string& dataDirectory, const std::string& g2pPlugin, const std::string& recognizerServer,
                 const std::string& logLibrary, const CLSID& serverClass) {
  Plan plan;
  plan.folders = {kRecognizerFolder, kTtsFolder};
  plan.files.push_back({dataDirectory + "/enu-demo.langdata", std::u16string(kRecognizerFolder) + kLanguageData});
  plan.values.push_back(text(kEnvironmentKey, kBaseDirectoryValue, kRecognizerFolder));
  plan.values.push_back(text(kTtsInstallKey, kTtsDirectoryValue, kTtsFolder));
  KeyItem token = recognizerToken();
  if (!g2pPlugin.empty()) {
    plan.files.push_back({g2pPlugin, std::u16string(kRecognizerFolder) + kG2pPlugin, true});
    plan.stale.push_back(std::u16string(kRecognizerFolder) + kG2pCacheFile);
    // The cache file's name is used as written, not below the base directory.
    token.values.push_back(text(u"Parameters", u"G2PCacheFile", plan.stale.back()));
  }
  if (!recognizerServer.empty()) {
    // The server registers its type library and AppID; the class key and
    // the token's class are the installer's.
    plan.servers.push_back({recognizerServer, u"\\Windows\\qolmasrs5.dll", {serverClass}});
    token.values.push_back(text(u"", sapi::kTokenClsid, com::guidText(serverClass)));
  }
  if (!logLibrary.empty()) plan.files.push_back({logLibrary, kLogLibrary, true});
  plan.keys.push_back(std::move(token));
  plan.keys.push_back(voiceToken());
  return plan;
}

std::u16string serverTarget(const std::string& hostLibrary) {
  const size_t slash = hostLibrary.rfind('/');
  const std::string file = slash == std::string::npos ? hostLibrary : hostLibrary.substr(slash + 1);
  if (file.size() <= 6 || file.compare(0, 3, "lib") != 0 || file.compare(file.size() - 3, 3, ".so") != 0) return {};
  const std::string name = file.substr(3, file.size() - 6);
  std::u16string target = u"\\Windows\\";
  for (char c : name) {
    if (!nameUnit(c)) return {};
    target += char16_t(c);
  }
  return target + u".dll";
}

}  // namespace install
