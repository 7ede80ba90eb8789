#pragma once
// The runtime's lexicon (sapi_lexicon.h): one store of pronunciations per
// process, in a user lexicon (what AddPronunciation writes) and an
// application lexicon (what the host is given), offered to engines as the
// class CLSID_SpLexicon while a host holds the service.
//
// Words compare exactly (case included) within a language. Every change
// moves the generation on by one; the store remembers the last kHistory
// changes, so an engine that asks about an older generation is told it is
// out of sync. The fault switch setOutOfSync makes every generation-change
// query answer that.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sapi/sapi_lexicon.h"

namespace sapi::host {

inline constexpr size_t kMaxLexiconWord = 255;
inline constexpr size_t kMaxLexiconPronunciation = 255;

class LexiconStore {
 public:
  static constexpr size_t kHistory = 1000;

  // As ISpLexicon's calls, into the lexicon of `type`.
  HRESULT add(SPLEXICONTYPE type, const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
              const SPPHONEID* pronunciation);
  HRESULT remove(SPLEXICONTYPE type, const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                 const SPPHONEID* pronunciation);
  HRESULT pronunciations(const char16_t* word, LANGID language, uint32_t types, SPWORDPRONUNCIATIONLIST* list);
  uint32_t generation();
  HRESULT changes(uint32_t flags, uint32_t* generation, SPWORDLIST* list);

  void setOutOfSync(bool on);
  // Empties both lexicons and the history; the generation goes on.
  void clear();

 private:
  struct Pronunciation {
    SPPARTOFSPEECH partOfSpeech = SPPS_Unknown;
    std::vector<SPPHONEID> ids;
    bool operator==(const Pronunciation&) const = default;
  };
  struct Entry {
    bool present[2] = {false, false};  // user, application
    std::vector<Pronunciation> pronunciations[2];
  };
  using Key = std::pair<LANGID, std::u16string>;
  struct Change {
    uint32_t generation;
    Key key;
  };

  // The word and pronunciation of a change; false for a bad lexicon type, an
  // empty or too long word or pronunciation.
  static bool readChange(SPLEXICONTYPE type, const char16_t* word, SPPARTOFSPEECH partOfSpeech,
                         const SPPHONEID* pronunciation, std::u16string* w, Pronunciation* p);
  // Entries of the lexicons in `types` as a list: user first.
  std::vector<std::pair<SPLEXICONTYPE, const Pronunciation*>> gather(const Entry& e, uint32_t types) const;
  void changed(const Key& key);

  std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::deque<Change> history_;
  uint32_t generation_ = 0;
  bool outOfSync_ = false;
};

// While held, this process offers CLSID_SpLexicon over one store. Hosts
// share it: the first acquire registers the class, the last release
// revokes it.
class LexiconService {
 public:
  static std::shared_ptr<LexiconService> acquire();
  ~LexiconService();
  LexiconService(const LexiconService&) = delete;
  LexiconService& operator=(const LexiconService&) = delete;

  LexiconStore& store() { return *store_; }
  // The answer of the class registration (S_OK when offered).
  HRESULT registration() const { return registration_; }

 private:
  LexiconService();
  std::shared_ptr<LexiconStore> store_;
  uint32_t cookie_ = 0;
  HRESULT registration_ = E_FAIL;
};

}  // namespace sapi::host
