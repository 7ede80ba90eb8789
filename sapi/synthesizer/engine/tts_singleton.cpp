/*
 * Starts, shares and tears down the one set of speech objects a process uses, and passes the
 * voices' calls on to TTSEG. GetInstance runs start, which opens heap, brokers, classes, logger
 * and locks in order of dependency into a single static State; Destroy closes them, mostly in
 * reverse. SapiCoreOpen gives a voice its own resource record, dictionary object and engine
 * instance, and has to succeed before the calls that take that instance. The engine calls back
 * with the voice pointer it was given there. A count of live voices holds back configuration
 * updates while voices are open.
 */
#include "sapi/synthesizer/engine/tts_singleton.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/plat_codepage.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_objc.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/engine/tts_reg_object.h"

namespace tts {

namespace {

constexpr char kModule[] = "TLSAPI5";
constexpr CritsecClass kLockClass = 11;
constexpr char16_t kInstallKey[] = u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL";
constexpr char16_t kDirectoryValue[] = u"DVTonalithVesk";
constexpr char kDctegName[] = "WORD_DCTEG";

struct State {
  Singleton* instance = nullptr;
  // Nonzero while the configuration still has to be read. It starts at 1 and is cleared only by a
  // complete start or a successful update, so a failed attempt is repeated by the next
  // GetInstance.
  uint32_t reload = 1;
  std::u16string directory;
  char directory8[256] = {};
  // After readDirectory this points into directory8 of the same State, so the object must not be
  // moved or copied to another address.
  BrokerInit init{2, nullptr, 0};
  HeapHandle heap = nullptr;
  ResourceHandle startRecord{};
  ResourceHandle mainRecord{};
  BrokerClass* brokerClass = nullptr;
  BrokerObject* unnamed = nullptr;
  BrokerObject* product = nullptr;
  const TtsegInterface* ttseg = nullptr;
  SafeHandle ttsegClass{};
  DctegInterface* dcteg = nullptr;
  SafeHandle dctegClass{};
  LogClass* logClass = nullptr;
  Logger* logger = nullptr;
  ProductInfo productInfo{};
  CritsecLock* openLock = nullptr;
  CritsecLock* paramLock = nullptr;
  TtsegCallbacks callbacks{};
  // Counts a voice from the moment its resource record is open, even if the rest of SapiCoreOpen
  // then fails.
  std::atomic<uint32_t> live{0};
};

State& state() {
  static State s;
  return s;
}

// The holder that deletes the instance with the module's static objects.
struct Holder {
  ~Holder() { delete state().instance; }
} gHolder;

class Lock {
 public:
  // A null lock is accepted and makes the guard do nothing; otherwise the destructor leaves the
  // lock on each return path.
  explicit Lock(CritsecLock* l) : l_(l) {
    if (l_) critsec_Enter(l_);
  }
  ~Lock() {
    if (l_) critsec_Leave(l_);
  }

 private:
  CritsecLock* l_;
};

// Usable before the start and after Destroy too, because logfe_OutText returns at once when the
// logger is null.
#define TLOG(level, ...) logfe_OutText(state().logger, kModule, (level), 0, __VA_ARGS__)

// A missing registry value is not an error here: the directory becomes empty and the broker calls
// decide. The narrow form is cut to 255 bytes, and strncpy fills the rest with zeros, so a shorter
// path read later leaves no tail of a longer one.
void readDirectory(State& s) {
  CTtsRegObject key(CTtsRegObject::kLocalMachine, kInstallKey);
  if (!key.GetValue(kDirectoryValue, &s.directory)) s.directory.clear();
  const std::string narrow = plat::wideToAnsi(s.directory);
  std::strncpy(s.directory8, narrow.c_str(), sizeof s.directory8 - 1);
  s.directory8[sizeof s.directory8 - 1] = 0;
  s.init = BrokerInit{2, s.directory8, 0};
}

// Each step is skipped when its result is already in State, so a call after a failure resumes at
// the step that failed. The order follows the arguments: the broker class needs the start record,
// TTSEG's class needs the main record, and the product name comes from TTSEG's class. The locks
// come last, so a non-null paramLock marks a start that got through.
bool start(State& s) {
  readDirectory(s);
  if (!s.heap && heap_Open(0, 1000000, &s.heap) != 0) return false;
  if (!s.startRecord.ptr && rsrc_Open(s.heap, kLockClass, s.unnamed, nullptr, &s.startRecord) != 0) return false;
  if (!s.brokerClass && brk_ClassOpen(s.startRecord, &s.init, 0, &s.brokerClass) != 0) {
    s.brokerClass = nullptr;
    return false;
  }
  if (!s.unnamed && brk_ObjOpen(nullptr, s.brokerClass, &s.unnamed) != 0) return false;
  if (!s.ttseg && ttseg_GetInterface(3, &s.ttseg) != 0) return false;
  if (!s.dcteg && dcteg_GetInterface(1, reinterpret_cast<void**>(&s.dcteg)) != 0) return false;
  if (!s.dctegClass.ptr && s.dcteg->ClassOpen(s.unnamed, s.heap, &s.dctegClass) != 0) return false;
  // Logging is optional: when the class or the logger cannot be opened, the start goes on with a
  // null logger.
  if (!s.logClass && logfe_ClassOpen(s.heap, kLockClass, s.unnamed, &s.logClass) == 0 && s.logClass)
    logfe_ObjOpen(s.logClass, "LOG.DIAGNOSTIC", &s.logger);
  // On an uninterrupted first pass s.product is still null here, since the product broker can only
  // be opened once the TTSEG class made with this record has named the product. The logger is
  // opened earlier so that the record can carry it.
  if (!s.mainRecord.ptr && rsrc_Open(s.heap, kLockClass, s.product, s.logger, &s.mainRecord) != 0) return false;
  if (!s.ttsegClass.ptr && s.ttseg->ClassOpen(s.brokerClass, s.mainRecord, &s.ttsegClass) != 0) return false;
  uint32_t count = 1;
  if (!s.product) {
    if (s.ttseg->GetProductList(s.ttsegClass, 0, 0, &s.productInfo, &count) != 0 || count == 0) return false;
    if (brk_ObjOpen(s.productInfo.key, s.brokerClass, &s.product) != 0) return false;
  }
  if (!s.openLock && critsec_ObjOpen(kLockClass, s.heap, nullptr, &s.openLock) != 0) return false;
  if (!s.paramLock && critsec_ObjOpen(kLockClass, s.heap, nullptr, &s.paramLock) != 0) return false;
  s.reload = 0;
  return true;
}

// Returns the answer of the call as a whole; the separate result for the single parameter is
// dropped.
QxResult setOne(SafeHandle instance, const TtsegParam& p) {
  uint32_t result = 0;
  return state().ttseg->SetParams(instance, 1, &p, &result);
}

// An 80-byte heap copy of a parameter text.
char* copy80(const char* text) {
  // At most 79 bytes are copied into the zeroed block, so the text stays terminated. A null text
  // gives an empty string, which leaves a null return to mean only that the allocation failed.
  auto* c = static_cast<char*>(heap_Calloc(state().heap, 80, 1));
  if (c && text) std::memcpy(c, text, strnlen(text, 79));
  return c;
}

// Turns a short code into samples per second, 22 into 22050 for example. Other values come back
// unchanged, so a rate that was already converted passes through intact.
uint32_t rateOf(uint32_t code) {
  switch (code) {
    case 8: return 8000;
    case 11: return 11025;
    case 16: return 16000;
    case 22: return 22050;
    default: return code;
  }
}

}  // namespace

// The loop stops at the first character that is not a letter, the terminator included, so a short
// string such as "MN" is refused at index 2 and code[3] is read only after three letters.
bool isLanguageCode(const char* code) {
  if (!code) return false;
  for (int i = 0; i < 3; ++i) {
    const char c = code[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return code[3] == 0;
}

Singleton::~Singleton() { state().instance = nullptr; }

// The instance is kept even when start fails: the caller gets null, and the next call finds the
// instance with reload still set and resumes the start.
Singleton* Singleton::GetInstance() {
  State& s = state();
  if (!s.instance) {
    s.instance = new (std::nothrow) Singleton;
    if (!s.instance) return nullptr;
    s.reload = 1;
    return start(s) ? s.instance : nullptr;
  }
  if (!s.reload) return s.instance;
  // A start that stopped half way goes on where it stopped.
  if (!s.product || !s.paramLock) return start(s) ? s.instance : nullptr;
  // The update reloads the broker's libraries: never under a live voice,
  // whose components came from them.
  if (s.live.load() != 0) return s.instance;
  readDirectory(s);
  if (brk_ClassFullUpdate(&s.init, s.brokerClass) != 0) return nullptr;
  s.reload = 0;
  return s.instance;
}

void Singleton::Destroy() {
  State& s = state();
  if (!s.instance) return;
  // The instance is detached first, so a repeated Destroy returns early; the object itself is
  // deleted at the very end.
  Singleton* instance = s.instance;
  s.instance = nullptr;
  if (qx::kCe5) {
    // The glue's and the dictionary's classes still log through the main
    // record while they close: they must find no logger there once it is
    // closed.
    ResourceRecord* record = nullptr;
    if (s.mainRecord.ptr && InitRsrcFunction(s.mainRecord, &record) == 0 && record) record->logObject = nullptr;
    if (s.logger) logfe_ObjClose(s.logger);
    if (s.logClass) logfe_ClassClose(s.logClass);
    s.logger = nullptr;
    s.logClass = nullptr;
  } else {
    TLOG(3, "Singleton::Destroy");
  }
  if (s.paramLock) critsec_ObjClose(s.paramLock);
  if (s.openLock) critsec_ObjClose(s.openLock);
  if (s.dctegClass.ptr) s.dcteg->ClassClose(s.dctegClass);
  if (s.ttsegClass.ptr) s.ttseg->ClassClose(s.ttsegClass);
  // With kCe5 logClass is already null here. Otherwise the logger is kept until now, so that the
  // classes closed above can still log through the main record.
  if (s.logClass) {
    logfe_ObjClose(s.logger);
    logfe_ClassClose(s.logClass);
  }
  if (s.mainRecord.ptr) rsrc_Close(s.mainRecord);
  if (s.product) brk_ObjClose(s.product);
  if (s.unnamed) brk_ObjClose(s.unnamed);
  if (s.brokerClass) brk_ClassClose(s.brokerClass);
  if (s.startRecord.ptr) rsrc_Close(s.startRecord);
  // The heap goes last because the records, classes and locks above were opened on it.
  if (s.heap) heap_Close(s.heap);
  // Voices that outlive Destroy still report their release, so the count must survive the reset.
  // With one old voice and a count restarted at 0, a new voice would make it 1 and the old one's
  // release 0, allowing an update under the new voice.
  const uint32_t live = s.live.load();
  s.~State();
  new (&s) State;
  s.live = live;
  // The destructor writes to state().instance, so it runs after the fresh State has been built.
  delete instance;
}

// Only marks the configuration as stale; the reading happens in a later GetInstance.
void Singleton::SetReloadFlag() { state().reload = 1; }
HeapHandle Singleton::heap() { return state().heap; }
Logger* Singleton::logger() { return state().logger; }
BrokerObject* Singleton::productBroker() { return state().product; }
uint32_t Singleton::liveVoices() { return state().live.load(); }

void Singleton::VoiceReleased() {
  // A release that finds zero is ignored, since the unsigned count would otherwise wrap to
  // 4294967295 and block updates.
  if (state().live.load() != 0) state().live.fetch_sub(1);
}

// Nothing is closed here on failure: whatever was opened stays in the voice for the caller to
// close. The voice is also the user pointer of the callbacks, so it must keep its address and
// outlive the instance.
QxResult Singleton::SapiCoreOpen(SafeHandle* instance, TtsVoice* e) {
  State& s = state();
  TLOG(3, "Singleton::SapiCoreOpen : BEGIN");
  if (!s.ttseg || !s.dcteg || !s.openLock) return qx::result(0x81202002);
  Lock lock(s.openLock);
  s.callbacks = TtsegCallbacks{&Singleton::GetTextCallBack, nullptr,
                               &Singleton::OutPcmCallBack, nullptr, 0};
  QxResult r = rsrc_Open(s.heap, kLockClass, s.product, s.logger, &e->resource);
  if (r != 0) return r;
  // Counted before the remaining steps, so a voice that fails below still has to be given back
  // through VoiceReleased, while one whose record did not open must not be.
  s.live.fetch_add(1);
  if ((r = s.dcteg->ObjOpen(s.dctegClass, e->resource, &e->dcteg)) != 0) return r;
  ResourceRecord* record = nullptr;
  InitRsrcFunction(e->resource, &record);
  ObjectRegistry* registry = nullptr;
  if ((r = objc_ObjOpen(10, e->resource, &registry)) != 0) return r;
  // The registry hangs on the voice's own record and receives the dictionary object before TTSEG
  // is opened with that record, so the entry is already there when the engine instance is created.
  record->objectRegistry = registry;
  e->dctegEntry = RegisteredObject{1, s.dcteg, e->dcteg, 0};
  objc_RegisterObject(registry, kDctegName, &e->dctegEntry);
  r = s.ttseg->ObjOpen(s.ttsegClass, e->resource, &s.callbacks, e, nullptr, 0, nullptr, instance);
  if (r != 0) TLOG(0, "Getting TTS Engine Interface Error!");
  s.dcteg->SetLookupCallBack(e->dcteg, &Singleton::DictLookUpCallBack, e);
  TLOG(3, "Singleton::SapiCoreOpen : END");
  return r;
}

QxResult Singleton::SapiTtsEgSetVoice(SafeHandle instance, const char* voiceName, TtsVoice* e, bool* roundFailed) {
  State& s = state();
  TLOG(3, "Singleton::SapiTtsEgSetVoice : BEGINE");
  if (roundFailed) *roundFailed = false;
  if (!s.ttseg || !s.paramLock) return qx::result(0x81202002);
  {
    Lock lock(s.paramLock);
    char* voice = copy80(voiceName);
    char* reduction = copy80(e->reduction);
    char* language = copy80(e->language);
    TtsegParam params[4] = {};
    params[0].id = kTtsegVoice;
    params[0].string = voice;
    params[1].id = kTtsegReduction;
    params[1].string = reduction;
    params[2].id = kTtsegFrequency;
    params[2].value = uint16_t(e->frequencyCode);
    params[3].id = kTtsegLanguage;
    params[3].string = language;
    uint32_t results[4] = {};
    QxResult r = voice && reduction && language ? s.ttseg->SetParams(instance, 4, params, results)
                                                : qx::result(0x8120200A);
    // The copies are freed whether or not the round succeeded, including when only some of the
    // three could be allocated.
    for (char* c : {voice, reduction, language}) {
      if (c) heap_Free(s.heap, c);
    }
    if (r != 0) {
      TLOG(0, "Singleton::SapiTtsEgSetVoice : SetParam Error (%d)", int(r));
      if (roundFailed) *roundFailed = true;
      return r;
    }
    // From here on the field holds a rate instead of a code, for example 16000 after 16.
    e->frequencyCode = rateOf(e->frequencyCode);
  }
  TtsegParam marker{};
  marker.id = kTtsegMarkerMode;
  marker.value = 511;
  setOne(instance, marker);

  QxResult last = 0;
  // Without a valid code no registry path is built: the call ends with 0, no dictionaries are
  // loaded and maxVolume keeps its value.
  if (!isLanguageCode(e->langCode)) return last;
  const std::u16string key = std::u16string(kInstallKey) + u"\\" + plat::ansiToWide(e->langCode);
  CTtsRegObject reg(CTtsRegObject::kLocalMachine, key.c_str());
  // The registry values are named "1" to "10" and gaps are allowed; value "3" is loaded into
  // dictionaries[2]. The path buffer and source record in the voice are reused for each one.
  for (int i = 1; i <= int(kUserDictionaries); ++i) {
    std::u16string path;
    const std::u16string name = plat::ansiToWide(std::to_string(i));
    if (!reg.GetValue(name.c_str(), &path)) continue;
    const std::string narrow = plat::wideToAnsi(path);
    std::strncpy(e->dictionaryPath, narrow.c_str(), sizeof e->dictionaryPath - 1);
    e->dictionarySource = DctegSource{e->dictionaryPath, nullptr, 0, "application/edct-bin-dictionary", {}};
    last = s.dcteg->DctLoad(e->dcteg, &e->dictionarySource, &e->dictionaries[i - 1]);
  }
  std::u16string volume;
  e->maxVolume = 100;
  if (reg.GetValue(u"MaxVolume", &volume)) {
    // Values outside 0 to 100 become 100 rather than the nearer limit, so both "250" and "-5" give
    // 100. Text without a leading number reads as 0.
    const long v = std::strtol(plat::wideToAnsi(volume).c_str(), nullptr, 10);
    e->maxVolume = uint16_t(v < 0 || v > 100 ? 100 : v);
  }
  TLOG(3, "Singleton::SapiTtsEgSetVoice : END");
  return last;
}

QxResult Singleton::SapiTtsEgSetTextMode(SafeHandle instance, const char* markup) {
  State& s = state();
  TLOG(3, "Singleton::SapiTtsEgSetTextMode : BEGINE");
  if (!s.ttseg || !s.paramLock) return qx::result(0x81202002);
  Lock lock(s.paramLock);
  char* name = copy80(markup);
  if (!name) return qx::result(0x8120200A);
  TtsegParam p{};
  p.id = kTtsegTypeOfMarkup;
  p.string = name;
  const QxResult r = setOne(instance, p);
  heap_Free(s.heap, name);
  return r;
}

// The code is sent as given, in 16 bits, and the voice's own frequencyCode is left alone.
QxResult Singleton::SapiTtsEgSetFreq(SafeHandle instance, uint32_t code) {
  TtsegParam p{};
  p.id = kTtsegFrequency;
  p.value = uint16_t(code);
  return SapiTtsEgSetParams(instance, &p);
}

QxResult Singleton::SapiTtsEgSetParams(SafeHandle instance, const TtsegParam* param) {
  if (!state().ttseg) return qx::result(0x81202002);
  return setOne(instance, *param);
}

// Works in place: the caller sets the id, and for text also the buffer, and the answer arrives in
// the same structure.
QxResult Singleton::SapiTtsEgGetParams(SafeHandle instance, TtsegParam* param) {
  if (!state().ttseg) return qx::result(0x81202002);
  uint16_t count = 1;
  return state().ttseg->GetParams(instance, param, &count);
}

QxResult Singleton::SapiTtsEgSpeak(SafeHandle instance) {
  if (!state().ttseg) return qx::result(0x81202002);
  const QxResult r = state().ttseg->Speak(instance);
  if (r != 0) TLOG(0, "Singleton::SapiTtsEgSpeak : ERROR (%d)", int(r));
  return r;
}

QxResult Singleton::SapiTtsEgBreak(SafeHandle instance) {
  return state().ttseg ? state().ttseg->Break(instance) : qx::result(0x81202002);
}

QxResult Singleton::SapiTtsEgSkipForward(SafeHandle instance, uint32_t n) {
  return state().ttseg ? state().ttseg->SpeakFromPosition(instance, kTtsegForward, kTtsegBySentence, n)
                       : qx::result(0x81202002);
}

QxResult Singleton::SapiTtsEgSkipBackward(SafeHandle instance, uint32_t n) {
  return state().ttseg ? state().ttseg->SpeakFromPosition(instance, kTtsegBackward, kTtsegBySentence, n)
                       : qx::result(0x81202002);
}

// The engine instance goes first. If it refuses to close, the registry and the dictionary object
// are left untouched. The registry entry is removed before the dictionary object it names is
// closed.
QxResult Singleton::SapiTtsEgClose(SafeHandle instance, SafeHandle dcteg, TtsVoice* e) {
  State& s = state();
  if (!s.ttseg) return qx::result(0x81202002);
  if (instance.ptr) {
    if (const QxResult r = s.ttseg->ObjClose(instance); r != 0) return r;
  }
  if (!qx::kCe5) CloseVoiceRegistry(e);
  return dcteg.ptr ? s.dcteg->ObjClose(dcteg) : 0;
}

void Singleton::CloseVoiceRegistry(TtsVoice* e) {
  ResourceRecord* record = nullptr;
  if (!e->resource.ptr || InitRsrcFunction(e->resource, &record) != 0 || !record->objectRegistry) return;
  auto* registry = static_cast<ObjectRegistry*>(record->objectRegistry);
  objc_UnregisterObject(registry, kDctegName);
  objc_ObjClose(registry);
  // Clearing the pointer makes a second call return early instead of closing the registry twice.
  record->objectRegistry = nullptr;
}

// The voice's table fields are overwritten without being released, so an earlier table must go
// through CloseConvTable first. On failure they stay cleared and the data object is closed again.
QxResult Singleton::OpenConvTable(const char* langCode, TtsVoice* e) {
  State& s = state();
  e->hasTable = false;
  e->table = PhoneConvTable{};
  e->tableMapping = nullptr;
  e->tableData = nullptr;
  if (!s.product || !isLanguageCode(langCode)) return 20;
  const std::string name = std::string("conv/sapi5/") + langCode;
  DataObject* data = nullptr;
  if (brk_DataOpen(s.product, name.c_str(), &data) != 0) return 20;
  // The header first, then exactly the bytes its counts say.
  void* header = nullptr;
  QxResult r = brk_DataMap(s.product, data, 0, uint32_t(kPhoneConvHeader), &header);
  size_t size = 0;
  if (r == 0) {
    const auto* h = static_cast<const uint8_t*>(header);
    // Reads four bytes with the lowest first: 10 01 00 00 in hex gives 272. The top byte is
    // widened to unsigned before the shift, since 0x80 or more shifted by 24 would not fit an int.
    const auto word = [&](int at) { return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
    size = phoneConvTableSize(word(4), word(8), word(12));
    brk_DataUnmap(s.product, data, header);
  }
  void* mapping = nullptr;
  // The size must fit the 32-bit length that brk_DataMap takes; without this test the cast below
  // would silently shorten it.
  if (r == 0 && (size == 0 || size > 0xFFFFFFFFu)) r = qx::result(0x8000200E);
  if (r == 0) r = brk_DataMap(s.product, data, 0, uint32_t(size), &mapping);
  if (r == 0 && !readPhoneConvTable(mapping, size, &e->table)) {
    brk_DataUnmap(s.product, data, mapping);
    r = qx::result(0x8000200E);
  }
  if (r != 0) {
    brk_DataClose(s.product, data);
    return r;
  }
  e->hasTable = true;
  e->tableMapping = mapping;
  e->tableData = data;
  return 0;
}

// The data object is closed even when unmapping fails, which only turns the answer into -1. It
// needs the product broker, so it has to run before Destroy; a second call finds nothing and
// answers 0.
int Singleton::CloseConvTable(TtsVoice* e) {
  State& s = state();
  int answer = 0;
  if (e->tableData) {
    if (e->tableMapping && brk_DataUnmap(s.product, e->tableData, e->tableMapping) != 0) answer = -1;
    brk_DataClose(s.product, e->tableData);
  }
  e->tableData = nullptr;
  e->tableMapping = nullptr;
  e->hasTable = false;
  e->table = PhoneConvTable{};
  return answer;
}

QxResult Singleton::GetTextCallBack(void* user, uint32_t* size, char* buffer) {
  TLOG(4, "Singleton::GetTextCallBack : BEGIN");
  return static_cast<TtsVoice*>(user)->GetTextInput(buffer, size);
}

// On entry *size is the room in text, on success the length without the terminator. With no
// converter the word is its own answer: "cat" needs room for 4 bytes and returns 3.
int32_t Singleton::DictLookUpCallBack(void* user, const char* word, uint16_t* size, char* text) {
  auto* e = static_cast<TtsVoice*>(user);
  TLOG(4, "Singleton::DictLookUpCallBack : BEGIN (%s)", word ? word : "");
  if (!word || !size || !text || *size == 0) return -1;
  if (e->converter) {
    if (e->converter->LookupSapiLexicon(word, text, size) != 0) return -1;
  } else {
    const size_t n = std::strlen(word);
    if (n + 1 > *size) return -1;
    std::memcpy(text, word, n + 1);
  }
  const size_t n = strnlen(text, *size);
  // The replacement is one byte for one byte, so the length measured above stays right.
  if (strcasecmp(e->langCode, "MNC") == 0) {
    for (size_t i = 0; i < n; ++i) text[i] = text[i] == '+' ? '>' : text[i];
  }
  *size = uint16_t(n);
  return 0;
}

}  // namespace tts
