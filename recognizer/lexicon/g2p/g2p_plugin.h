#pragma once
// The function table of a grapheme-to-phoneme plug-in: an outside library,
// one per language, that turns the spelling of a word into a phoneme
// string. Its entry g2p_GetInterface hands out a table of pointer-sized
// slots; the recognizer calls three of them, the text-to-speech core's glue
// also Command and TranscribeTts. The word travels in block 23
// of a message object (UTF-16 with its NUL, the used count without it) and
// the plug-in adds block 14 (bytes) with the transcription.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_msg.h"
#include "runtime/qx_types.h"

extern "C" {

enum {
  kG2pInterfaceVersion = 2,
  kG2pWordTag = 23,
  kG2pWordCapacity = 1024,  // UTF-16 units, the NUL included
  kG2pResultTag = 14,
};

// The record of Command: {0 load, 1 unload, 2 reset; name length; name}.
typedef struct G2pCommandRecord {
  uint32_t command;
  uint16_t length;
  const char* name;
} G2pCommandRecord;

enum { kG2pCommandLoad = 0, kG2pCommandUnload = 1, kG2pCommandReset = 2 };

typedef struct G2pPlugin {
  void* unused0[4];
  // Opens an instance for the (null) class handle and the resource handle.
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, void** instance);
  QxResult (*ObjClose)(void* instance);
  QxResult (*Command)(void* instance, const G2pCommandRecord* command);
  // Transcribes the sentence message of the text-to-speech core.
  QxResult (*TranscribeTts)(void* instance, MessageObject* message);
  void* unused8[7];
  // Reads the word from block 23 and adds block 14 with its transcription.
  QxResult (*TranscribeBroadQxp)(void* instance, MessageObject* message);
} G2pPlugin;
static_assert(offsetof(G2pPlugin, ObjOpen) == 4 * sizeof(void*));
static_assert(offsetof(G2pPlugin, ObjClose) == 5 * sizeof(void*));
static_assert(offsetof(G2pPlugin, TranscribeBroadQxp) == 15 * sizeof(void*));

// The plug-in's entry: 0 with the table, or a failure word.
typedef QxResult (*G2pGetInterface)(uint32_t version, const G2pPlugin** table);

}  // extern "C"
