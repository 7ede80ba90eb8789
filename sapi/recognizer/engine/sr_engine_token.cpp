// CSREngine::SetObjectToken: everything the engine is built from, read from
// its object token, and the token's file names.
#include <new>

#include "platform/plat_probe.h"
#include "platform/plat_thread.h"
#include "platform/plat_widetext.h"
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/engine/token_values.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/wrappers/engine_result.h"

namespace {

// The token's value names for a language: its LANGID in decimal.
std::u16string decimal(uint32_t value) {
  // Room for the ten digits of the largest 32-bit number and its terminator.
  char16_t text[12];
  plat::formatWideInto(text, 12, u"%u", unsigned(value));
  return text;
}

// The cache counts its entries in 16 bits.
constexpr uint32_t kLargestCache = 0xFFFF;

// The highest priority of the platform's general scale (idle).
constexpr uint32_t kLowestPriority = 7;

}  // namespace

std::u16string CSREngine::LanguageName() const { return decimal(language_); }

// The value is emptied first, so a failure leaves no old text in it.
HRESULT CSREngine::ReadLanguageValue(const char16_t* subKey, std::u16string* value) const {
  value->clear();
  if (!token_) return SPERR_UNINITIALIZED;
  return ReadTokenString(token_, subKey, LanguageName().c_str(), value);
}

bool CSREngine::HasTokenValue(const char16_t* subKey, const char16_t* name) const {
  // The qualified name is needed: inside the class the member hides the free function of the same
  // name.
  return token_ && ::HasTokenValue(token_, subKey, name);
}

std::u16string CSREngine::GetDataFilePath() const {
  std::u16string file;
  // The result is not looked at: when the value cannot be read, file stays empty and the path is
  // the base directory alone.
  if (token_) ReadTokenString(token_, u"Languages", decimal(language_).c_str(), &file);
  return baseDirectory_ + file;
}

std::u16string CSREngine::GetPhoneConvertorPath() const {
  std::u16string file;
  if (token_) ReadTokenString(token_, u"Sapi5PhoneIDToQXPlusConvertor", decimal(language_).c_str(), &file);
  return baseDirectory_ + file;
}

std::u16string CSREngine::GetLogFilename() const {
  std::u16string name;
  if (!token_) return name;
  ReadTokenString(token_, u"Logging", u"Filename", &name);
  if (!HasTokenValue(u"Logging", u"AddEngineCounter")) return name;
  // The number goes before the file's extension: a '.' of a folder's name
  // is no extension.
  const size_t folder = name.find_last_of(u'\\');
  const size_t dot = name.find_last_of(u'.');
  const bool extension = dot != std::u16string::npos && (folder == std::u16string::npos || dot > folder);
  // With engine number 3, \Temp\log.txt becomes \Temp\log3.txt, while \v1.2\log, whose last '.' is
  // in the folder, becomes \v1.2\log3.
  name.insert(extension ? dot : name.size(), decimal(engineNumber_));
  return name;
}

std::u16string CSREngine::GetStreamFilename() const {
  std::u16string name;
  // HasTokenValue is false without a token, so token_ is set when it is read here. An empty name
  // means no dump.
  if (HasTokenValue(u"Logging", u"StreamFilename")) ReadTokenString(token_, u"Logging", u"StreamFilename", &name);
  return name;
}

HRESULT CSREngine::SetObjectToken(ISpObjectToken* token) {
  // Looks at the object's memory and then at the table its first pointer leads to, before AddRef
  // makes a call through that table.
  if (!token || plat::isBadReadPtr(token, sizeof(void*)) ||
      plat::isBadReadPtr(*reinterpret_cast<void* const*>(token), sizeof(void*)))
    return E_INVALIDARG;
  if (token_) return SPERR_ALREADY_INITIALIZED;
  token->AddRef();
  // Set before the build because BuildFromToken and the file name methods read from token_, not
  // from the argument.
  token_ = token;
  HRESULT hr = S_OK;
  // The strings of the build can throw; the caller of a COM method gets an HRESULT instead of an
  // exception.
  try {
    hr = BuildFromToken();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr) && machine_) {
    // What a failed set-up built goes: only a machine of a whole set-up serves.
    machine_->Close();
    delete machine_;
    machine_ = nullptr;
  }
  return hr;
}

// The order matters: the language names the other values, the instance needs the data file, the
// machine needs the instance, and the overrides need the machine.
HRESULT CSREngine::BuildFromToken() {
  atl::ComPtr<ISpDataKey> attributes, parameters;
  HRESULT hr = OpenSubKey(token_, u"Attributes", &attributes);
  if (FAILED(hr)) return hr;
  std::u16string text;
  if (FAILED(hr = ReadKeyString(attributes.get(), u"Language", &text))) return hr;
  // The attribute is hexadecimal but the value names are decimal: "409" is read as 0x409 and
  // looked up as "1033".
  language_ = LANGID(uint32_t(plat::wideToLong(text.c_str(), nullptr, 16)));
  const std::u16string languageName = decimal(language_);

  // A token may do without a dictionary, but one that is named and cannot be read fails the
  // set-up.
  if (::HasTokenValue(token_, u"Dictionaries", languageName.c_str())) {
    if (FAILED(hr = ReadTokenString(token_, u"Dictionaries", languageName.c_str(), &text))) return hr;
    dictionaryPath_ = baseDirectory_ + text;
  }

  if (FAILED(hr = OpenSubKey(token_, u"Parameters", &parameters))) return hr;
  uint32_t value = 0;
  // The capacity is required, unlike the cache values after it: without it the set-up fails.
  if (FAILED(hr = parameters->GetDWORD(u"G2PCacheCapacity", &value))) return hr;
  // A capacity beyond what the cache can count is its largest, not the
  // number's low 16 bits (65536 would be no cache at all).
  cacheCapacity_ = uint16_t(value > kLargestCache ? kLargestCache : value);
  // Only an explicit 0 turns this off; a missing value leaves the default of 1.
  if (SUCCEEDED(parameters->GetDWORD(u"G2PCacheUpdatePosition", &value)) && value == 0) cacheUpdatePosition_ = 0;
  if (FAILED(ReadKeyString(parameters.get(), u"G2PCacheFile", &cacheFile_))) cacheFile_.clear();
  // Changes the thread that calls SetObjectToken. A missing or larger value leaves its priority
  // alone.
  if (SUCCEEDED(parameters->GetDWORD(u"Priority", &value)) && value <= kLowestPriority)
    plat::setThreadPriority(plat::currentThread(), int(value));
  // The CE 5 edition has no raw audio dump.
  if (!qx::kCe5) streamFilename_ = GetStreamFilename();

  // One switch for both the log's name and the factory, so the logging factory is never chosen
  // without a Filename value in the token.
  const bool logging = HasTokenValue(u"Logging", u"Filename");
  const std::u16string logFile = logging ? GetLogFilename() : std::u16string();
  const std::u16string dataFile = GetDataFilePath();
  auto* instance = new (std::nothrow) CEngineInstance(dataFile.c_str(), logging ? logFile.c_str() : nullptr,
                                                      logging ? LoggingFactoryFunction() : CreateSapi5Factory);
  if (!instance) return E_OUTOFMEMORY;
  if (FAILED(hr = instance->Open())) {
    CloseAndDelete(instance);
    return hr;
  }
  // From here the machine owns the instance.
  auto* machine = new (std::nothrow) SapiRecogMachine(this, instance, instance->GetLog());
  if (!machine) {
    CloseAndDelete(instance);
    return E_OUTOFMEMORY;
  }
  // Stored before Open, so that a failure from here on is cleaned up by SetObjectToken, which
  // closes and deletes machine_.
  machine_ = machine;
  if (FAILED(hr = machine->Open())) return hr;

  uint32_t rate = 0, frame = 0;
  if (FAILED(hr = HResultFromEngine(instance->Methods().GetSampleRate(instance->FactoryObject(), &rate)))) return hr;
  if (FAILED(hr = HResultFromEngine(instance->Methods().GetFrameDuration(instance->FactoryObject(), &frame))))
    return hr;
  if (FAILED(hr = SetAudioFormat(rate, frame))) return hr;
  if (FAILED(hr = ReadThresholds(parameters.get()))) return hr;
  return ApplyOverrides(parameters.get());
}

// Reads into locals and checks them before thresholds_ is touched, so a failure leaves the old set
// whole. A missing value falls back to the present one.
HRESULT CSREngine::ReadThresholds(ISpDataKey* parameters) {
  const uint32_t scale = CConfidenceThresholds::kScale;
  uint32_t absolute = 0, high = 0, normal = 0, low = 0;
  HRESULT hr = ReadKeyDword(parameters, u"AbsoluteRejectionThreshold", thresholds_.AbsoluteRejection(), &absolute);
  // The three confidence levels are hundredths in the token, hence the division for their
  // fallbacks; the absolute threshold is used in units as it stands.
  if (SUCCEEDED(hr)) hr = ReadKeyDword(parameters, u"HighConfidenceThreshold", thresholds_.High() / scale, &high);
  if (SUCCEEDED(hr)) hr = ReadKeyDword(parameters, u"NormalConfidenceThreshold", thresholds_.Normal() / scale, &normal);
  if (SUCCEEDED(hr)) hr = ReadKeyDword(parameters, u"LowConfidenceThreshold", thresholds_.Low() / scale, &low);
  if (FAILED(hr)) return hr;
  // Hundredths beyond 100 would leave the range (and overflow in units).
  if (absolute > CConfidenceThresholds::kMaximum || !CConfidenceThresholds::FromHundredths(high, &high) ||
      !CConfidenceThresholds::FromHundredths(normal, &normal) || !CConfidenceThresholds::FromHundredths(low, &low))
    return E_FAIL;
  CConfidenceThresholds read(low, normal, high, absolute);
  if (FAILED(read.Open())) return E_FAIL;
  thresholds_.CopyFrom(read);
  return S_OK;
}
