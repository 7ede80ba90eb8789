#pragma once
// Recording core components of the engine-glue tests: a pre-processor, a
// grapheme-to-phoneme component, a voice font, a markup parser, an audio
// fetcher and a message-dump component, in one shared library that the
// broker loads by the entries of a test's configuration. The test links the
// same library, so it reads the one journal every component writes to.
// Each kind also has a "refusing" entry whose ObjOpen fails.
#include <set>
#include <string>
#include <vector>

namespace ttsegtest {

struct Journal {
  std::vector<std::string> events;  // "vf.open#3 cls=4242", "g2p.load#2 names", ...
  int nextSerial = 1;
  const void* lastVfParams = nullptr;  // the container the last voice font was handed
  bool hasPrefix(const std::string& prefix) const;
  // An event "<what>#<serial>" with the detail after it (any, when empty).
  bool has(const std::string& what, const std::string& detail = "") const;
  // The last event without its serial: "pp.param 129=511".
  std::string last() const;
  size_t countPrefix(const std::string& prefix) const;
  void clear();
};

Journal& journal();

// Every instance a component opens.
struct Instance {
  Instance(std::string k, int s) : kind(std::move(k)), serial(s) {}
  virtual ~Instance() = default;
  std::string kind;
  int serial;
  std::set<std::string> dictionaries;  // custom grapheme-to-phoneme ones
};

// The recording voice font speaks a tone per word: its length follows the
// word's letters and the rate ("rate" 50: kToneSamplesPerLetter a letter),
// its loudness the volume; a pause is silence. It writes a phoneme marker
// per letter (the letter's code) when the marker mode asks for them, and
// journals the words it speaks as "vf.say#<serial> <words>".
inline constexpr unsigned kToneSamplesPerLetter = 600;
inline constexpr unsigned kToneGapSamples = 400;

// The word a refusing ObjOpen answers, and the class tag of the voice font.
inline constexpr unsigned kRefused = 0x8F000001u;
inline constexpr unsigned kVfClassTag = 4242;

}  // namespace ttsegtest
