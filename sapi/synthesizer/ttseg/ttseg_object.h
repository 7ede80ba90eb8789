#pragma once
// TTSEG's records (the class, the engine instance, the component keys of a
// change request) and the steps its operations share.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/qx_critsec.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_msg.h"
#include "runtime/qx_objc.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_rsrc.h"
#include "runtime/qx_section.h"
#include "sapi/synthesizer/core/core_components.h"
#include "sapi/synthesizer/ttseg/ttseg.h"
#include "sapi/synthesizer/xcoder/xcoder.h"

namespace ttseg {

// Result words as the CE 6 edition reports them; qx::result gives this
// edition's word.
inline constexpr QxResult kFailed = 0x81202000;
inline constexpr QxResult kUnsupported = 0x81202001;
inline constexpr QxResult kNoLanguage = 0x81202002;
inline constexpr QxResult kNullPointer = 0x81202006;
inline constexpr QxResult kBadArgument = 0x81202007;
inline constexpr QxResult kBadHandle = 0x81202008;
inline constexpr QxResult kBufferTooSmall = 0x81202009;
inline constexpr QxResult kNoMemory = 0x8120200A;
inline constexpr QxResult kCharsetFailure = 0x8120200E;
inline constexpr QxResult kOutOfRange = 0x8120200F;
inline constexpr QxResult kBusy = 0x81202011;
inline constexpr QxResult kBadContentType = 0x81202012;
inline constexpr QxResult kNotFound = 0x81202014;
// Every TTSEG word carries these bits; a failing open reports the failing
// step's word with them set.
inline constexpr QxResult kTtsegBits = 0x81202000;

// States of an instance's section.
enum : uint32_t { kIdle = 1, kBusyState = 2, kSpeaking = 3, kInterrupted = 4 };

// Component-parameter modes of a change request: 1 the current container's
// temporary-override layer (changes during a speak), 2 its default layer.
enum : int32_t { kModeOverride = 1, kModeDefault = 2 };

struct InstanceNode {
  void* instance;
  uint32_t tag;
  InstanceNode* next;
};

struct Class {
  BrokerClass* brokerClass;
  BrokerObject* broker;  // opened without a name
  ResourceHandle resource;
  ComponentNode* products;  // the "eng/*" table
  CritsecLock* lock;
  InstanceNode* instances;
  // Not in the record's published order: the record behind `resource`.
  ResourceRecord* record;
};

// The applied and the pending mode sets. 1111 marks an unset slot.
inline constexpr uint16_t kUnset = 1111;
enum : size_t { kMarkerSlot = 0, kRateSlot = 2, kReadSlot = 3, kJumpBackSlot = 7, kModeSlots = 8 };
inline constexpr size_t kModeTextBytes = 40;

struct ModeSlot {
  uint16_t value;
  uint32_t extra;
};

struct ModeSet {
  ModeSlot slot[kModeSlots];
  char languageName[kModeTextBytes];
  char languageCode[kModeTextBytes];
  char documentType[kModeTextBytes];
};

// Component slots. A slot without a table is empty; its key stays until a
// request exchanges it or every component is unloaded.
inline constexpr size_t kSlotKeyBytes = 64;
inline constexpr size_t kMarkupKeyBytes = 128;

struct PpSlot {
  char key[kSlotKeyBytes];
  const PpInterface* table;
  PpCallbacks callbacks;
  void* instance;
  SafeHandle cls;
};

struct G2pSlot {
  char key[kSlotKeyBytes];
  const G2pPlugin* table;
  void* instance;
  SafeHandle cls;
};

struct VfSlot {
  char key[kSlotKeyBytes];
  const VfInterface* table;
  VfCallbacks callbacks;
  void* instance;
  SafeHandle cls;
};

// Custom grapheme-to-phoneme dictionaries to load or unload with the next
// request; an entry with an empty name ends the list.
inline constexpr size_t kCustomG2pEntries = 32;
inline constexpr size_t kCustomG2pNameBytes = 40;
enum : uint32_t { kCustomUnload = 0, kCustomLoad = 1 };

struct CustomG2pEntry {
  uint32_t operation;
  uint32_t valid;
  char name[kCustomG2pNameBytes];
};

struct XcoderSlot {
  const XcoderInterface* table;
  SafeHandle object;
};

struct InetSlot {
  uint32_t acquired;
  SafeHandle object;
  const InetInterface* table;
};

struct OutputSlot {
  uint32_t type;  // 1
  SafeHandle coder;
  const void* coderTable;  // nothing attaches a sample coder
};

struct Object;

// The skip filter of speak from position and the transcription output, kept
// as instance callbacks.
typedef QxResult (*SkipFilterFn)(Object* o, uint32_t lastBatch, TtsegOutMarker** markers, uint32_t* count,
                                 uint32_t* resume, uint32_t* done);
typedef QxResult (*OutTranscribeFn)(Object* o, uint32_t flags, char** text, uint32_t* length,
                                    TtsegOutMarker** markers, uint32_t* count);

struct SpeakFromPositionState {
  uint32_t active;
  char* keptText;  // every byte served to the pre-processor during the last speak
  uint32_t keptRead;
  uint32_t keptLength;
  uint32_t sentences;
  uint32_t lastSentences;
  uint32_t markers512;
  uint32_t lastMarkers512;
  uint32_t direction;
  uint32_t unit;
  uint32_t count;
  uint32_t targetSentence;
  uint32_t target512;
};

struct UnGetState {
  uint32_t active;
  char* buffer;
  uint32_t end;
  uint32_t read;
};

struct LastOutput {
  union {
    int16_t* pcm;
    char* text;  // of a transcription
  };
  uint32_t pcmLength;
  uint32_t firstPiece;
  TtsegOutMarker* markers;
  uint32_t markerCount;
};

struct Markup;  // ttseg_markup.h

// Where the pre-processor's text comes from: the adapter's input callback
// with its user data, or, while a speak reads a fetched URI, the URI stream
// reader with the instance.
struct InputSource {
  TtsegInputTextFn read;
  void* user;
};

// What a speak from a URI holds until its end.
struct UriState {
  SafeHandle map;
  InetValue contentType;  // the map's "inet.info.mimeType", when in use
  uint32_t contentTypeHeld;
};

struct Object {
  ResourceRecord* record;
  ResourceHandle resource;
  uint32_t audioFetcherRegistered;
  uint32_t inetPropertiesRegistered;
  SafeHandle cls;
  void* user;
  MessageObject* sentence;  // open only while a speak runs
  void* dumpObject;
  const MsgDumpInterface* dump;
  SectionHandle section;
  CritsecLock* lock;
  SkipFilterFn skipFilter;
  OutTranscribeFn outTranscribe;
  uint32_t textOffset;
  PpSlot pp;
  G2pSlot g2p;
  VfSlot vf;
  char markupKey[kMarkupKeyBytes];  // "Standard" or the loaded markup parser's key
  ModeSet applied;
  ModeSet pending;
  Markup* markup;
  XcoderSlot xcoder;
  InetSlot inet;
  OutputSlot output;
  CustomG2pEntry customG2p[kCustomG2pEntries];
  TtsegCallbacks callbacks;
  uint32_t resetValue;
  SpeakFromPositionState skip;
  SafeHandle uriStream;
  uint32_t textLengthSum;
  uint32_t previousTextLengthSum;
  uint32_t samplesSent;
  UnGetState unget;
  LastOutput last;
  uint32_t componentsChanged;
  ParamContainer* current;
  ParamContainer* pendingParams;
  // Not in the record's published order: the speak loop's own state.
  InputSource input;
  // Bytes served to the pre-processor in the running speak, less those it
  // gave back: how far into the text it has really read.
  uint64_t inputServed;
  uint32_t doneSent;  // TTS_OUT_DONE went out in the running speak
  UriState uri;
};

// The component keys of one change request. An empty key: that kind does
// not change.
struct ComponentKeys {
  char pp[96];
  char g2p[80];
  char vf[100];
  char markup[kMarkupKeyBytes];
  uint32_t inetHeld;
  CustomG2pEntry* customG2p;
};

// A broker object (named, or not) on the broker class and its component
// table for the pattern; both null on failure. closeTable releases both.
QxResult openTable(BrokerClass* brokerClass, const char* name, const char* pattern, BrokerObject** object,
                   ComponentNode** table);
QxResult closeTable(BrokerObject* object, ComponentNode* table);

// Handles and states.
QxResult checkClass(SafeHandle handle, Class** out);
QxResult checkInstance(SafeHandle handle, Object** out);
// Moves the section from `from` to `to`; a refusal is logged (a state not
// allowed with `busyLine`) and answered with the busy word.
QxResult enterState(Object* o, uint32_t from, uint32_t to, uint32_t* old,
                    const char* busyLine = "TTSEG object is busy");
void restoreState(Object* o, uint32_t old);
uint32_t stateOf(const Object* o);

// Mode sets and the pre-processor's modes.
void unsetModes(ModeSet* set);
void applyPendingModes(Object* o);
QxResult applyPreprocessorModes(Object* o);
QxResult sendPreprocessorParam(Object* o, uint32_t id, uint32_t value);
void clearCustomG2p(Object* o);

// The broker object an instance finds its components through.
inline BrokerObject* brokerOf(const Object* o) { return static_cast<BrokerObject*>(o->record->brokerObject); }
inline ObjectRegistry* registryOf(const Object* o) { return static_cast<ObjectRegistry*>(o->record->objectRegistry); }

// Sets the results of the list entries with one of the ids to the word.
void markResults(const TtsegParam* list, uint16_t count, uint32_t* results, std::initializer_list<uint32_t> ids,
                 QxResult word);

// Extras opened with the instance.
QxResult openAudioFetcher(Object* o);
void closeAudioFetcher(Object* o);
void openDumpComponent(Object* o);
void acquireInet(Object* o);
void releaseInet(Object* o);

// Clears what one speak leaves behind (run at every speak start and when
// the instance closes).
void resetSpeakState(Object* o);

}  // namespace ttseg

// Component loading per voice and language.
QxResult ttseg_OpenParts(ttseg::Object* o, uint16_t count, const TtsegParam* list, uint32_t* results, int32_t mode);
QxResult ttseg_LoadParts(ttseg::Object* o, ttseg::ComponentKeys* keys, uint32_t vfParamsChanged, uint16_t count,
                         const TtsegParam* list, uint32_t* results);
QxResult ttseg_UnloadParts(ttseg::Object* o, ttseg::ComponentKeys* keys, uint32_t vfParamsChanged);
// The switches a sentence may ask for during a speak.
QxResult ttseg_SwitchPreprocessor(ttseg::Object* o, const char* key);
QxResult ttseg_SwitchVoice(ttseg::Object* o, const char* voice);
// One custom grapheme-to-phoneme command by parameter id (19 load, 20
// unload, 100 reset).
QxResult ttseg_CustomG2pCommand(ttseg::Object* o, uint32_t id, const char* name);
// Resets the audio fetcher through the instance's registry.
QxResult ttseg_ResetAudioFetcher(ttseg::Object* o);

// Voice-set validation.
QxResult ttseg_CheckVoiceSet(ResourceRecord* record, ParamContainer* pending, uint32_t* languageChanged,
                             uint32_t* vfParamsChanged, ttseg::ComponentKeys* keys, uint16_t count,
                             const TtsegParam* list, uint32_t* results, int32_t mode);
