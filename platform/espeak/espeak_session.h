#pragma once
// The one hold on espeak-ng in a process. The library keeps its voice, its
// dictionaries and its output buffers in globals and is not reentrant, so
// every component over it (the grapheme-to-phoneme plug-in, the voice font
// of the text-to-speech core) makes its calls while it holds a Session.
// All of them link this one shared library, whatever folders they are
// loaded from, so one lock and one initialisation serve the whole process;
// the library is never unloaded (it is linked with -z nodelete), so
// espeak-ng stays initialised for the life of the process.
//
// The first Session of the process initialises espeak-ng, once: output
// handed back synchronously with phoneme events among its events, the
// default data folder, and the process kept
// alive when the data is missing (the library would otherwise exit). When
// that fails it is not tried again: ready() stays false.
//
// The voice and the synthesis parameters are whatever the last holder left:
// a holder selects what it needs before it speaks or transcribes. espeak-ng
// has one synthesis callback for the process; the session sets it, and it
// hands the audio and events to the sink of the holder (setSink), never to
// anyone else's. Holders do not call espeak_SetSynthCallback themselves.
#include <espeak-ng/speak_lib.h>

#define QOLM_ESPEAK_API __attribute__((visibility("default")))

namespace espeak {

// Receives what espeak-ng synthesizes, as espeak_SetSynthCallback's
// callback does (0 goes on, 1 stops the synthesis).
using Sink = int (*)(void* context, short* samples, int count, espeak_EVENT* events);

class QOLM_ESPEAK_API Session {
 public:
  // Waits until no other thread holds a Session.
  Session();
  // Drops the holder's sink, then lets the next holder in.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Whether espeak-ng could be initialised (its data found).
  bool ready() const;
  // The rate of the speech it synthesizes in Hz, 0 when not ready.
  int sampleRate() const;

  // Where this holder's synthesis goes; null drops it.
  void setSink(Sink sink, void* context);

  // Selecting a voice leaves a copy of it queued for the next synthesis,
  // which alone frees it: a holder that selects voices only to transcribe
  // synthesizes nothing before it lets go, so that the copies do not pile
  // up (1.3 KB a selection in espeak-ng 1.51). Its sink sees nothing.
  void settleVoices();
};

}  // namespace espeak
