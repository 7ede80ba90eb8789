#pragma once
// The function tables of the outside text-to-speech core components that the
// server loads through the broker (pre-processors, grapheme-to-phoneme,
// voice fonts, markup parsers, the audio fetcher, the message dump) or finds
// in an instance's object registry (the network object "INET"), and the
// callbacks the server hands them. Only the operations the server calls
// have names; the other words of a table are the components' own. Every
// table word is pointer-sized: the broker reads word 2 as a component's
// create function (ClassOpen), so unused leading words are zero.
// The grapheme-to-phoneme table is shared with the recognizer
// (recognizer/lexicon/g2p/g2p_plugin.h); the logging table is the logging
// front end's (sapi/synthesizer/logging/logfe.h).
#include <cstdint>

#include "recognizer/lexicon/g2p/g2p_plugin.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_msg.h"
#include "runtime/qx_objc.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_types.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

extern "C" {

// Broker versions the server asks for.
enum {
  kPpVersion = 1,
  kG2pTtsVersion = 1,
  kVfVersion = 1,
  kMprsVersion = 1,
  kAudioFetchVersion = 1,
  kMsgDumpVersion = 1,
};

// --- Pre-processor, broker key "pp/" doc type "/" language code.

// {u32 id, u32 value, 0}; ids 129 (marker mode) and 135 (read mode).
typedef struct PpParam {
  uint32_t id;
  uint32_t value;
  uint32_t reserved;
} PpParam;

enum { kPpParamMarkerMode = 129, kPpParamReadMode = 135 };

// The glue's callbacks, each with the glue's instance as user data.
typedef QxResult (*PpGetInputTextFn)(void* user, uint32_t* length, void* buffer);
typedef QxResult (*PpUnGetInputTextFn)(void* user, uint32_t count, const void* text);
typedef QxResult (*PpDictLookUpFn)(void* user, const char* word, uint16_t* size, char* text);

typedef struct PpCallbacks {
  uintptr_t reserved;
  PpGetInputTextFn GetInputText;
  PpUnGetInputTextFn UnGetInputText;
  PpDictLookUpFn DictLookUp;  // or null
} PpCallbacks;

typedef struct PpInterface {
  uintptr_t reserved[2];
  BrokerCreateFn ClassOpen;  // may be null
  QxResult (*ObjOpen)(ResourceHandle resource, const PpCallbacks* callbacks, void* user, void** instance);
  QxResult (*ObjClose)(void* instance);
  QxResult (*SetParam)(void* instance, const PpParam* param);
  QxResult (*Reinit)(void* instance);
  // One sentence into blocks 6, 18 (first record a sentence marker) and 39;
  // 0x03002003 at the end of the input.
  QxResult (*Process)(void* instance, MessageObject* message, uint16_t* position, uint32_t reserved);
  QxResult (*Reset)(void* instance, uint32_t mode);
} PpInterface;

// --- Grapheme-to-phoneme, broker key "g2p/" language code: G2pPlugin.

// --- Voice font, broker key "vf/" code "/" voice "/" "full" or "red".

// Called by the voice font during Synthesize. The first call of a piece,
// with both counts 0, asks for buffers; the font writes into exactly those,
// within their capacities. lastFlag is 3 on a sentence's last piece; a
// non-zero answer asks the font to stop.
typedef QxResult (*VfOutVoiceFn)(void* user, uint32_t lastFlag, int16_t** pcm, uint32_t* pcmCount,
                                 TtsegOutMarker** markers, uint32_t* markerCount);

typedef struct VfCallbacks {
  VfOutVoiceFn OutVoice;
  uintptr_t reserved;
  void* logger;      // or the dump object
  uintptr_t dumpFn;  // 0, or the dump table's first word
  ParamContainer* params;
} VfCallbacks;

enum { kVfEmptySentence = 0x80B };  // error number of Synthesize on an empty sentence

typedef struct VfInterface {
  uintptr_t reserved[2];
  BrokerCreateFn ClassOpen;
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, const VfCallbacks* callbacks, void* user,
                      void** instance);
  QxResult (*ObjClose)(void* instance);
  QxResult (*Reinit)(void* instance);
  QxResult (*Synthesize)(void* instance, MessageObject* message);
  QxResult (*Reset)(void* instance, uint32_t mode);
  QxResult (*ApplyParams)(void* instance);
  QxResult (*SetParams)(void* instance, ParamContainer* params);
} VfInterface;

// --- Markup parser, an "mparser/*" key.

typedef QxResult (*MprsReadFn)(void* user, uint32_t* length, void* buffer, void* argument);

typedef struct MprsCallbacks {
  MprsReadFn Read;
} MprsCallbacks;

typedef struct MprsInterface {
  uintptr_t reserved[2];
  BrokerCreateFn ClassOpen;
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, const MprsCallbacks* callbacks, void* user,
                      uintptr_t a, uintptr_t b, uintptr_t c, void** instance);
  QxResult (*ObjClose)(void* instance);
  // 0 with text in block 23 or a change in blocks 41 and 42; non-zero at the end.
  QxResult (*Process)(void* instance, MessageObject* message, uint32_t reserved);
  QxResult (*EndOfRun)(void* instance, uint32_t flag);
} MprsInterface;

// --- Audio fetcher, broker key "audiofetch".

typedef struct AudioFetchInterface {
  uintptr_t reserved[2];
  BrokerCreateFn ClassOpen;
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, SafeHandle* out);
  QxResult (*ObjClose)(SafeHandle handle);
  QxResult (*Reset)(SafeHandle handle, const RegisteredObject* registered);
} AudioFetchInterface;

// --- Message dump, broker key "vqt/logging", no instance.

typedef struct MsgDumpInterface {
  uintptr_t reserved[2];
  QxResult (*DumpMessage)(void* dump, MessageObject* message);
  QxResult (*DumpBlocks)(void* dump, MessageObject* message, const uint16_t* tags, uint32_t count);
  QxResult (*TextLine)(void* dump, const char* text);
} MsgDumpInterface;

// --- The network object an outside component registers as "INET".

typedef struct InetValue {
  uint32_t type;  // 2: text
  union {
    const char* text;
    uint32_t number;
  };
} InetValue;

enum { kInetValueText = 2, kInetNotModified = 0x1D2B };

typedef struct InetInterface {
  uintptr_t reserved[2];
  QxResult (*MapCreate)(ResourceHandle resource, SafeHandle* map);
  QxResult (*MapDestroy)(SafeHandle map);
  QxResult (*MapCopy)(ResourceHandle resource, SafeHandle map, SafeHandle* copy);
  QxResult (*MapGetProperty)(SafeHandle map, const char* name, InetValue* value);
  QxResult (*MapFreeParam)(SafeHandle map, InetValue* value);
  QxResult (*PropertyCopy)(SafeHandle target, const char* targetName, SafeHandle source, const char* sourceName);
  QxResult (*Fetch)(SafeHandle inet, const char* uri, uintptr_t a, uintptr_t b, SafeHandle request,
                    SafeHandle info, SafeHandle* stream);
  QxResult (*Close)(SafeHandle inet, SafeHandle stream);
  // 0: more to come; positive: the end.
  QxResult (*Read)(SafeHandle inet, void* buffer, uint32_t* length, SafeHandle stream);
} InetInterface;

}  // extern "C"
