// Transcribes arbitrary bytes, read as UTF-8 text, as a word of a grammar
// through the English plug-in over espeak-ng. Every answer is the failure
// word for a word without a pronunciation, or one transcription of phones
// of the demo phone set: the phones alone, or a group of distinct
// alternatives, at most 16.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/g2p/espeak_g2p.h"
#include "platform/plat_codepage.h"
#include "platform/plat_path.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"
#include "tools/train/espeak_phones.h"

namespace {

// The phones of one alternative, each of the set.
bool phonesOfTheSet(const std::string& text) {
  const std::vector<std::string>& set = train::espeakPhoneSet();
  std::istringstream in(text);
  size_t count = 0;
  for (std::string p; in >> p; ++count) {
    if (std::find(set.begin(), set.end(), p) == set.end()) return false;
  }
  return count > 0;
}

bool wellFormed(const std::string& t) {
  if (t.empty() || t.front() != '(') return t.find_first_of("()|") == std::string::npos && phonesOfTheSet(t);
  if (t.back() != ')') return false;
  std::vector<std::string> alternatives;
  std::istringstream in(t.substr(1, t.size() - 2));
  for (std::string a; std::getline(in, a, '|');) {
    if (!phonesOfTheSet(a) || std::find(alternatives.begin(), alternatives.end(), a) != alternatives.end())
      return false;
    alternatives.push_back(a);
  }
  return alternatives.size() >= 2 && alternatives.size() <= 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FacBigG2P* g2p = [] {
    if (OOC_INIT() != 0) return static_cast<FacBigG2P*>(nullptr);
    plat::setRootDirectory(QOLM_G2P_ENU_DIR);
    CritsecClass locks = 0;
    ResourceHandle resource{};
    if (critsec_ClassOpen(&locks) != 0 || rsrc_Open(OOC_GetHeap(), locks, nullptr, nullptr, &resource) != 0)
      return static_cast<FacBigG2P*>(nullptr);
    void* g = HeapObject__Alloc(OOC_GetHeap(), sizeof(FacBigG2P));
    if (!g || FacBigG2P_Con(g, nullptr, resource, u"ENU", u"\\") != 0) __builtin_trap();
    return static_cast<FacBigG2P*>(g);
  }();
  if (!g2p || size > 4 * kG2pLongestWord) return 0;
  std::u16string word = plat::utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  if (word.size() > kG2pLongestWord) word.resize(kG2pLongestWord);
  const G2pIface& m = g2p::methods(g2p);
  const QxResult r = m.Transcribe(g2p, word.c_str());
  if (r == espeakg2p::kNoPronunciation) return 0;
  if (r != 0) __builtin_trap();
  const std::string t(static_cast<const char*>(m.GetResult(g2p, 0)), m.GetResultLength(g2p, 0));
  if (!wellFormed(t)) __builtin_trap();
  m.ReleaseResult(g2p);
  return 0;
}
