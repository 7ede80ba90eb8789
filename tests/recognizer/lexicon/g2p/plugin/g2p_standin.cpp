// The project's stand-in grapheme-to-phoneme plug-in: it spells a word out
// with a few fixed letter rules into symbols of spelling_inventory.h. Built
// as a shared library over the runtime library, so that the transcription
// block it adds lives on the one process heap. Variants for the load
// failures are built from this file with one of
//   QOLM_G2P_NO_ENTRY          no g2p_GetInterface
//   QOLM_G2P_REFUSE_INTERFACE  g2p_GetInterface answers a failure
//   QOLM_G2P_REFUSE_OPEN       ObjOpen answers a failure
#include <cstring>
#include <string>

#include "recognizer/lexicon/g2p/g2p_plugin.h"
#include "tests/recognizer/lexicon/g2p/plugin/spelling_inventory.h"

namespace {

struct Instance {
  int opens;
};
Instance g_instance{0};

struct Rule {
  const char* letters;
  const char* symbol;
};

// Tried in order at each position: digraphs first.
constexpr Rule kRules[] = {
    {"sh", "S"}, {"ch", "t&S"}, {"th", "T"}, {"ng", "N"}, {"ee", "i:"}, {"oo", "u:"}, {"a", "a"},
    {"b", "b"},  {"c", "k"},    {"d", "d"},  {"e", "E"},  {"f", "f"},   {"g", "g"},   {"h", "h"},
    {"i", "I"},  {"j", "d&Z"},  {"k", "k"},  {"l", "l"},  {"m", "m"},   {"n", "n"},   {"o", "O"},
    {"p", "p"},  {"q", "k"},    {"r", "r"},  {"s", "s"},  {"t", "t"},   {"u", "V"},   {"v", "v"},
    {"w", "w"},  {"x", "k s"},  {"y", "j"},  {"z", "z"}};

// The word's ASCII letters in lower case; everything else is skipped.
std::string letters(const char16_t* word, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    char16_t c = word[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c >= u'a' && c <= u'z') s.push_back(char(c));
  }
  return s;
}

std::string spell(const std::string& word) {
  std::string out;
  std::string last;
  for (size_t i = 0; i < word.size();) {
    for (const Rule& rule : kRules) {
      const size_t n = std::strlen(rule.letters);
      if (word.compare(i, n, rule.letters) != 0) continue;
      // A doubled letter is said once.
      if (rule.symbol != last) {
        if (!out.empty()) out.push_back(' ');
        out += rule.symbol;
      }
      last = rule.symbol;
      i += n;
      break;
    }
  }
  return out;
}

bool sameWord(const MessageBlock* block, const char16_t* word) {
  const size_t n = std::char_traits<char16_t>::length(word);
  return block->used == n && std::memcmp(block->data, word, n * sizeof(char16_t)) == 0;
}

QxResult objOpen(SafeHandle, ResourceHandle, void** instance) {
#ifdef QOLM_G2P_REFUSE_OPEN
  (void)instance;
  return g2pstandin::kRefusal;
#else
  if (!instance) return g2pstandin::kRefusal;
  ++g_instance.opens;
  *instance = &g_instance;
  return 0;
#endif
}

QxResult objClose(void* instance) {
  if (instance != &g_instance || g_instance.opens == 0) return g2pstandin::kRefusal;
  --g_instance.opens;
  return 0;
}

QxResult transcribe(void* instance, MessageObject* message) {
  if (instance != &g_instance) return g2pstandin::kRefusal;
  MessageBlock* word = nullptr;
  uint16_t capacity = 0;
  QxResult r = msg_GetpBlock(message, kG2pWordTag, &word, &capacity);
  if (r != 0) return r;
  if (sameWord(word, g2pstandin::kRefusedWord)) return g2pstandin::kRefusal;
  if (sameWord(word, g2pstandin::kNoBlockWord)) return 0;
  const std::string phonemes = spell(letters(static_cast<const char16_t*>(word->data), word->used));
  r = msg_AllocBlock(message, kG2pResultTag, uint32_t(phonemes.size()));
  MessageBlock* result = nullptr;
  if (r == 0) r = msg_GetpBlock(message, kG2pResultTag, &result, &capacity);
  if (r != 0) return r;
  std::memcpy(result->data, phonemes.data(), phonemes.size());
  result->used = uint16_t(phonemes.size());
  if (sameWord(word, g2pstandin::kOvercountWord)) result->used = uint16_t(result->used + 100);
  return 0;
}

[[maybe_unused]] const G2pPlugin kTable = {{}, objOpen, objClose, nullptr, nullptr, {}, transcribe};

}  // namespace

#ifndef QOLM_G2P_NO_ENTRY
extern "C" __attribute__((visibility("default"))) QxResult g2p_GetInterface(uint32_t version,
                                                                             const G2pPlugin** table) {
#ifdef QOLM_G2P_REFUSE_INTERFACE
  (void)version;
  (void)table;
  return g2pstandin::kRefusal;
#else
  if (version != kG2pInterfaceVersion || !table) return g2pstandin::kRefusal;
  *table = &kTable;
  return 0;
#endif
}
#endif
