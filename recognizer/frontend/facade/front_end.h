#pragma once
// FrontEnd: the one object through which the engine server drives audio
// input. It assembles audio source -> front end (FxObject) -> jump-back
// buffer -> recognizer and offers three forwarding tables: the source's
// AudioSource interface with byte bookkeeping, the front end's Fx interface,
// and a DataSource through which the recognizer's DataSink is connected
// behind the jump-back buffer. It counts the audio bytes supplied since
// Start and those that fell outside speech beyond a short audio window.
//
// Ownership of the audio source: once FrontEnd_Con has taken the source's
// AudioSource and DataSource interfaces (its second step), the facade owns
// the source, whether or not the rest of the construction succeeds, and
// FrontEnd_Term deletes it. The creator then deletes only the facade, never
// the source. A construction that fails before that step (a source without
// those interfaces) leaves the source with the caller.
//
// The front end and the jump-back buffer are the facade's from their
// allocation on: one whose own constructor fails is deleted at once, so
// Term, which is safe at whatever step the construction stopped, finds only
// whole objects. Disconnect the recognizer (DataSource Disconnect) before
// deleting the facade.
#include <cstdint>

#include "recognizer/api/lng_object.h"
#include "recognizer/frontend/audio/as_object.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "recognizer/frontend/jumpback/jumpback_buf.h"

extern "C" {

enum : uint32_t {
  kFrontEndWindow16k = 6400,  // 200 ms of 16-bit samples at 16 kHz
  kFrontEndWindow11k = 4400,
};

typedef struct FrontEndClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  AudioSourceIface audio;
  FxIface fx;
  FxConnectIface data;
  // The source's interface 22, which no class of this library implements.
  void* (*GetSourceExtension)(void* object);
  uint32_t (*GetDiscardedBytes)(void* object);
  uint32_t (*GetTotalBytes)(void* object);
} FrontEndClass;

typedef struct FrontEnd {
  HeapObject heapObject;
  const AudioSourceIface* audioIface;
  const FxIface* fxIface;
  const FxConnectIface* dataIface;
  void* sourceData;  // the source's DataSource (id 25)
  uint32_t keptBytes;
  uint32_t droppedBytes;
  uint32_t totalBytes;
  uint32_t audioWindow;
  uint32_t inSpeech;
  void* sourceAudio;  // the source's AudioSource (id 3); set once the facade owns the source
  FxObject* frontEnd;
  JumpBackBufObject* buffer;
} FrontEnd;

extern const FrontEndClass FrontEnd_Class;

// Builds the chain over `audioSource` (an AsObject) and the language object.
// On failure the object stays as far as it got; delete it all the same.
QxResult FrontEnd_Con(void* object, void* owner, ResourceHandle resource, void* audioSource,
                      const LngObject* language);
QxResult FrontEnd_Term(void* object);
// Lets go of the audio source the facade owns (its chain disconnected from
// it) and answers it, or null when the facade holds none: the engine
// factory gives a caller's source back this way when the construction over
// it failed. Term then leaves the source alone.
void* FrontEnd_ReleaseSource(void* object);
const ClassDescriptor* FrontEnd_GetClass(void);

}  // extern "C"
