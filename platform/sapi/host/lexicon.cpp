/*
 * Keeps user and application pronunciations in memory and offers them to COM clients as the
 * SpLexicon class. LexiconStore holds the words and a bounded history of changes under one mutex,
 * and answers queries by packing linked records into a single task-memory buffer of the caller's.
 * LexiconService owns a store and registers the class factory while anyone holds the service. A
 * Lexicon object picks up the current store when it is constructed, so a service must have been
 * acquired before, and forwards its calls to that store.
 */
#include "platform/sapi/host/lexicon.h"

#include <algorithm>
#include <cstring>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_factory.h"
#include "platform/atl/atl_object.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"

namespace sapi::host {

namespace {

// Index into an entry's per-type arrays. Anything but the user type gives 1, so callers check the
// type first.
int slot(SPLEXICONTYPE type) { return type == eLEXTYPE_USER ? 0 : 1; }

bool validType(SPLEXICONTYPE type) { return type == eLEXTYPE_USER || type == eLEXTYPE_APP; }

// A word of 1 to kMaxLexiconWord characters.
bool readWord(const char16_t* word, std::u16string* out) {
  // Reading stops as soon as the limit is passed, so a long string is never scanned to its end. A
  // null or empty word fails as well.
  if (!word) return false;
  size_t n = 0;
  while (word[n]) {
    if (++n > kMaxLexiconWord) return false;
  }
  if (n == 0) return false;
  out->assign(word, n);
  return true;
}

// A null or empty list is valid and gives no ids, which add() and remove() read as "the word
// itself". Only a list over the limit fails.
bool readPronunciation(const SPPHONEID* ids, std::vector<SPPHONEID>* out) {
  out->clear();
  if (!ids) return true;
  for (size_t n = 0; ids[n]; ++n) {
    if (n >= kMaxLexiconPronunciation) return false;
    out->push_back(ids[n]);
  }
  return true;
}

// Makes sure the caller's buffer holds `size` bytes, zeroed.
HRESULT reserve(uint32_t* bufferSize, uint8_t** buffer, size_t size) {
  // The caller's size field has 32 bits.
  if (size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  if (*bufferSize < size || !*buffer) {
    // At least 1 byte is asked for, because a realloc to 0 would free the block. If it fails, the
    // caller keeps the old buffer and size.
    void* p = CoTaskMemRealloc(*buffer, std::max<size_t>(size, 1));
    if (!p) return E_OUTOFMEMORY;
    *buffer = static_cast<uint8_t*>(p);
    *bufferSize = uint32_t(std::max<size_t>(size, 1));
  }
  // Clears the whole buffer, which may be larger than `size` and hold an earlier answer. The code
  // that fills it relies on the zeros for the terminators and null links it does not write.
  std::memset(*buffer, 0, *bufferSize);
  return S_OK;
}

// Rounds up to the strictest alignment, so that a different record type can follow. With an
// alignment of 16, 0 stays 0 and 17 becomes 32.
constexpr size_t align(size_t n) { return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t); }

// The process-wide store the lexicon objects work on.
std::mutex gServiceMutex;
// Weak, so that the service ends with its last holder instead of living as long as the process.
std::weak_ptr<LexiconService> gService;
std::shared_ptr<LexiconStore> gCurrentStore;

// The COM object clients create. It shares ownership of its store, so it keeps working on it even
// after the service is gone. Its additions and removals go to the user lexicon; application words
// can only be read through it.
class Lexicon : public atl::ObjectRoot, public ISpContainerLexicon {
 public:
  using Interfaces = atl::InterfaceList<ISpContainerLexicon, ISpLexicon>;

  HRESULT FinalConstruct() {
    std::lock_guard<std::mutex> g(gServiceMutex);
    store_ = gCurrentStore;
    // Creation fails when no service is alive to provide a store.
    return store_ ? S_OK : E_UNEXPECTED;
  }

  HRESULT GetPronunciations(const char16_t* word, LANGID language, uint32_t types,
                            SPWORDPRONUNCIATIONLIST* list) override {
    return store_->pronunciations(word, language, types, list);
  }
  HRESULT AddPronunciation(const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                           const SPPHONEID* pronunciation) override {
    return store_->add(eLEXTYPE_USER, word, language, partOfSpeech, pronunciation);
  }
  HRESULT RemovePronunciation(const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                              const SPPHONEID* pronunciation) override {
    return store_->remove(eLEXTYPE_USER, word, language, partOfSpeech, pronunciation);
  }
  HRESULT GetGeneration(uint32_t* generation) override {
    if (!generation) return E_POINTER;
    *generation = store_->generation();
    return S_OK;
  }
  HRESULT GetGenerationChange(uint32_t flags, uint32_t* generation, SPWORDLIST* list) override {
    return store_->changes(flags, generation, list);
  }

 private:
  std::shared_ptr<LexiconStore> store_;
};

}  // namespace

// Lists the entry's pronunciations of the asked types, user ones first. The pointers lead into the
// entry, so they hold only while the caller keeps mutex_ and leaves the entry alone.
std::vector<std::pair<SPLEXICONTYPE, const LexiconStore::Pronunciation*>> LexiconStore::gather(const Entry& e,
                                                                                               uint32_t types) const {
  std::vector<std::pair<SPLEXICONTYPE, const Pronunciation*>> out;
  for (SPLEXICONTYPE t : {eLEXTYPE_USER, eLEXTYPE_APP}) {
    if (!(types & t)) continue;
    for (const Pronunciation& p : e.pronunciations[slot(t)]) out.push_back({t, &p});
  }
  return out;
}

// Call with mutex_ held and after a real change only. Each change takes the next generation, so
// the history is a run of consecutive numbers, cut off at the old end once it exceeds kHistory.
void LexiconStore::changed(const Key& key) {
  ++generation_;
  history_.push_back({generation_, key});
  if (history_.size() > kHistory) history_.pop_front();
}

bool LexiconStore::readChange(SPLEXICONTYPE type, const char16_t* word, SPPARTOFSPEECH partOfSpeech,
                              const SPPHONEID* pronunciation, std::u16string* w, Pronunciation* p) {
  p->partOfSpeech = partOfSpeech;
  return validType(type) && readWord(word, w) && readPronunciation(pronunciation, &p->ids);
}

HRESULT LexiconStore::add(SPLEXICONTYPE type, const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                          const SPPHONEID* pronunciation) {
  std::u16string w;
  Pronunciation p;
  if (!readChange(type, word, partOfSpeech, pronunciation, &w, &p)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(mutex_);
  const Key key{language, w};
  Entry& e = entries_[key];
  auto& list = e.pronunciations[slot(type)];
  // A word can be present without any pronunciation, so presence is a flag of its own and not read
  // from the list.
  const bool fresh = !e.present[slot(type)];
  e.present[slot(type)] = true;
  // A new pronunciation is stored and counts as a change. One already there, or none at all,
  // counts only if the word was not yet in this lexicon; otherwise nothing changed and the
  // generation stays.
  if (!p.ids.empty() && std::find(list.begin(), list.end(), p) == list.end()) {
    list.push_back(std::move(p));
  } else if (!fresh) {
    return S_OK;
  }
  changed(key);
  return S_OK;
}

HRESULT LexiconStore::remove(SPLEXICONTYPE type, const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                             const SPPHONEID* pronunciation) {
  std::u16string w;
  Pronunciation p;
  if (!readChange(type, word, partOfSpeech, pronunciation, &w, &p)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(mutex_);
  const Key key{language, w};
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.present[slot(type)]) return SPERR_NOT_IN_LEX;
  Entry& e = it->second;
  auto& list = e.pronunciations[slot(type)];
  // Without a pronunciation the word leaves this lexicon altogether. With one, only that
  // pronunciation goes, and the word stays present even if it was the last.
  if (p.ids.empty()) {
    list.clear();
    e.present[slot(type)] = false;
  } else {
    auto at = std::find(list.begin(), list.end(), p);
    if (at == list.end()) return SPERR_NOT_IN_LEX;
    list.erase(at);
  }
  // The entry goes once neither lexicon has the word, which is how changes() recognizes a deleted
  // one. `key` is a local copy and still good afterwards.
  if (!e.present[0] && !e.present[1]) entries_.erase(it);
  changed(key);
  return S_OK;
}

// Fills one buffer with an array of records, padded by align(), followed by the phone strings they
// point to. A word in none of the asked lexicons gives SPERR_NOT_IN_LEX, while one that is there
// without pronunciations gives a success code of its own and a null list.
HRESULT LexiconStore::pronunciations(const char16_t* word, LANGID language, uint32_t types,
                                     SPWORDPRONUNCIATIONLIST* list) {
  std::u16string w;
  if (!list) return E_POINTER;
  if (!readWord(word, &w) || !(types & (eLEXTYPE_USER | eLEXTYPE_APP))) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find({language, w});
  const bool present = it != entries_.end() && (((types & eLEXTYPE_USER) && it->second.present[0]) ||
                                                ((types & eLEXTYPE_APP) && it->second.present[1]));
  if (!present) return SPERR_NOT_IN_LEX;
  const auto found = gather(it->second, types);
  size_t size = align(found.size() * sizeof(SPWORDPRONUNCIATION));
  // The extra id per pronunciation is its terminating 0: strings of 3 and 4 phones take 9 ids.
  for (const auto& [t, p] : found) size += (p->ids.size() + 1) * sizeof(SPPHONEID);
  if (HRESULT hr = reserve(&list->ulSize, &list->pvBuffer, size); FAILED(hr)) return hr;
  auto* records = reinterpret_cast<SPWORDPRONUNCIATION*>(list->pvBuffer);
  auto* phones = reinterpret_cast<SPPHONEID*>(list->pvBuffer + align(found.size() * sizeof(SPWORDPRONUNCIATION)));
  for (size_t i = 0; i < found.size(); ++i) {
    SPWORDPRONUNCIATION& r = records[i];
    r.pNextWordPronunciation = i + 1 < found.size() ? &records[i + 1] : nullptr;
    r.eLexiconType = found[i].first;
    r.LangID = language;
    r.ePartOfSpeech = found[i].second->partOfSpeech;
    r.szPronunciation = phones;
    std::copy(found[i].second->ids.begin(), found[i].second->ids.end(), phones);
    // Steps over the terminator as well, which reserve() has already zeroed.
    phones += found[i].second->ids.size() + 1;
  }
  list->pFirstWordPronunciation = found.empty() ? nullptr : records;
  return found.empty() ? SP_WORD_EXISTS_WITHOUT_PRONUNCIATION : S_OK;
}

uint32_t LexiconStore::generation() {
  std::lock_guard<std::mutex> g(mutex_);
  return generation_;
}

// Reports what changed after `*generation` and moves that number on to the present one. The flags
// are not used.
HRESULT LexiconStore::changes(uint32_t, uint32_t* generation, SPWORDLIST* list) {
  if (!generation || !list) return E_POINTER;
  std::lock_guard<std::mutex> g(mutex_);
  const uint32_t since = *generation;
  // The oldest generation a caller may come from. If the history starts with change 5, a caller at
  // 4 can be brought up to date, but one at 3 has missed change 4. With no history, only a caller
  // at the current generation can be served.
  const uint32_t oldest = history_.empty() ? generation_ : history_.front().generation - 1;
  if (outOfSync_ || since > generation_ || since < oldest) return SPERR_LEX_VERY_OUT_OF_SYNC;
  // The words changed since then, each once, in the order of their last change.
  std::vector<Key> words;
  // Walking backwards meets the last change of each word first. For changes A, B, A this collects
  // A, B, and the reversal below gives B, A.
  for (auto c = history_.rbegin(); c != history_.rend() && c->generation > since; ++c) {
    if (std::find(words.begin(), words.end(), c->key) == words.end()) words.push_back(c->key);
  }
  std::reverse(words.begin(), words.end());
  // This pass measures exactly what the pass below writes: a word record for each word, a
  // pronunciation record for each pronunciation, then the texts and phones with their terminators.
  // The two have to be changed together, or the writing overruns the buffer.
  size_t pronunciations = 0, text = 0;
  for (const Key& k : words) {
    text += (k.second.size() + 1) * sizeof(char16_t);
    auto it = entries_.find(k);
    if (it == entries_.end()) continue;
    for (const auto& [t, p] : gather(it->second, eLEXTYPE_USER | eLEXTYPE_APP)) {
      ++pronunciations;
      text += (p->ids.size() + 1) * sizeof(SPPHONEID);
    }
  }
  const size_t wordBytes = align(words.size() * sizeof(SPWORD));
  const size_t pronunciationBytes = align(pronunciations * sizeof(SPWORDPRONUNCIATION));
  if (HRESULT hr = reserve(&list->ulSize, &list->pvBuffer, wordBytes + pronunciationBytes + text); FAILED(hr)) {
    return hr;
  }
  auto* records = reinterpret_cast<SPWORD*>(list->pvBuffer);
  auto* prons = reinterpret_cast<SPWORDPRONUNCIATION*>(list->pvBuffer + wordBytes);
  uint8_t* data = list->pvBuffer + wordBytes + pronunciationBytes;
  for (size_t i = 0; i < words.size(); ++i) {
    SPWORD& r = records[i];
    r.pNextWord = i + 1 < words.size() ? &records[i + 1] : nullptr;
    r.LangID = words[i].first;
    r.pszWord = reinterpret_cast<char16_t*>(data);
    std::memcpy(data, words[i].second.c_str(), (words[i].second.size() + 1) * sizeof(char16_t));
    data += (words[i].second.size() + 1) * sizeof(char16_t);
    auto it = entries_.find(words[i]);
    // A word that still has an entry is reported as added with all its present pronunciations,
    // even if the change was the removal of one. A deleted word has none, and its list pointer
    // stays null from the zeroed buffer.
    r.eWordType = it == entries_.end() ? eWORDTYPE_DELETED : eWORDTYPE_ADDED;
    if (it == entries_.end()) continue;
    // Links the word's records as they are written: the first hangs on the word record, each later
    // one on its predecessor.
    SPWORDPRONUNCIATION* previous = nullptr;
    for (const auto& [t, p] : gather(it->second, eLEXTYPE_USER | eLEXTYPE_APP)) {
      SPWORDPRONUNCIATION& w = *prons++;
      w.eLexiconType = t;
      w.LangID = words[i].first;
      w.ePartOfSpeech = p->partOfSpeech;
      w.szPronunciation = reinterpret_cast<SPPHONEID*>(data);
      std::memcpy(data, p->ids.data(), p->ids.size() * sizeof(SPPHONEID));
      data += (p->ids.size() + 1) * sizeof(SPPHONEID);
      (previous ? previous->pNextWordPronunciation : r.pFirstWordPronunciation) = &w;
      previous = &w;
    }
  }
  // Null when nothing has changed, which is still a success. The caller's generation moves only
  // now, so a failed call can be repeated with the same number.
  list->pFirstWord = words.empty() ? nullptr : records;
  *generation = generation_;
  return S_OK;
}

// While on, changes() refuses every caller; adding, removing and looking up go on as usual.
void LexiconStore::setOutOfSync(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  outOfSync_ = on;
}

// The generation is kept, not set back. As the history is empty, callers with an older number are
// then told they are out of sync instead of seeing no change.
void LexiconStore::clear() {
  std::lock_guard<std::mutex> g(mutex_);
  entries_.clear();
  history_.clear();
  outOfSync_ = false;
}

// Does not throw when registering fails: registration_ keeps the result of the last step tried,
// and the destructor revokes only what was registered.
LexiconService::LexiconService() : store_(std::make_shared<LexiconStore>()) {
  atl::ComPtr<IUnknown> factory;
  registration_ =
      atl::Object<atl::ClassFactory<Lexicon>>::create(nullptr, nullptr, IID_IUnknown, factory.putVoid());
  if (SUCCEEDED(registration_)) {
    registration_ = CoRegisterClassObject(CLSID_SpLexicon, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_);
  }
}

LexiconService::~LexiconService() {
  if (SUCCEEDED(registration_)) CoRevokeClassObject(cookie_);
  std::lock_guard<std::mutex> g(gServiceMutex);
  // The weak pointer expires before this destructor gets the lock, so another thread may already
  // have acquired a new service and set its store. The comparison leaves that one in place.
  if (gCurrentStore == store_) gCurrentStore.reset();
}

// Returns the one live service or starts a new one. The constructor runs with gServiceMutex held,
// so it must not lock it itself; holding it keeps two threads from each creating a service.
std::shared_ptr<LexiconService> LexiconService::acquire() {
  std::lock_guard<std::mutex> g(gServiceMutex);
  std::shared_ptr<LexiconService> service = gService.lock();
  if (!service) {
    service.reset(new LexiconService());
    gService = service;
    gCurrentStore = service->store_;
  }
  return service;
}

}  // namespace sapi::host
