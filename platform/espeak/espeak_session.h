#pragma once
// The one hold on espeak-ng in a process. The library keeps its voice, its
// dictionaries and its output buffers in globals and is not reentrant, so
// every component over it (the grapheme-to-phoneme plug-in, the voice font
// of the text-to-speech core) makes its calls while it holds a Session.
// All of them link this one shared library, whatever folders they are
// loaded from, so one lock and one initialisation serve the whole process.
//
// The first Session of the process initialises espeak-ng, once: output
// handed back synchronously through a callback (espeak_SetSynthCallback,
// which the voice font sets) with phoneme events among its events, default
// data folder, and the process kept alive when the data is missing (the
// library would otherwise exit). When
// that fails it is not tried again: ready() stays false. espeak-ng is
// terminated when this library is unloaded.
//
// The voice and the synthesis parameters are whatever the last holder left:
// a holder selects what it needs before it speaks or transcribes.
#define QOLM_ESPEAK_API __attribute__((visibility("default")))

namespace espeak {

class QOLM_ESPEAK_API Session {
 public:
  // Waits until no other thread holds a Session.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Whether espeak-ng could be initialised (its data found).
  bool ready() const;
  // The rate of the speech it synthesizes in Hz, 0 when not ready.
  int sampleRate() const;
};

}  // namespace espeak
