/*
 * Serialises a process's use of espeak-ng: a Session holds the global lock from constructor to
 * destructor, and the rate and sink globals are used under it.
 */
#include "platform/espeak/espeak_session.h"

#include <mutex>

namespace espeak {

namespace {

std::mutex g_lock;
bool g_tried = false;
int g_rate = 0;  // espeak-ng's sample rate once initialised, else 0
// The holder's sink; read by the callback, which runs inside the holder's
// own espeak-ng call.
Sink g_sink = nullptr;
void* g_context = nullptr;

int forward(short* samples, int count, espeak_EVENT* events) {
  return g_sink ? g_sink(g_context, samples, count, events) : 0;
}

}  // namespace

// The mutex is not recursive, so a thread that already holds a Session must not make another.
Session::Session() {
  g_lock.lock();
  if (!g_tried) {
    g_tried = true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                       espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    g_rate = rate > 0 ? rate : 0;
    if (g_rate) espeak_SetSynthCallback(forward);
  }
}

Session::~Session() {
  // Cleared before the unlock, so the next holder never starts with this one's sink.
  g_sink = nullptr;
  g_context = nullptr;
  g_lock.unlock();
}

bool Session::ready() const { return g_rate > 0; }

int Session::sampleRate() const { return g_rate; }

void Session::setSink(Sink sink, void* context) {
  g_sink = sink;
  g_context = context;
}

void Session::settleVoices() {
  if (!g_rate) return;
  const Sink sink = g_sink;
  void* const context = g_context;
  // Without a sink, forward answers 0 and the audio of the empty synthesis is dropped; the
  // holder's sink is put back afterwards.
  g_sink = nullptr;
  espeak_Synth("", 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  g_sink = sink;
  g_context = context;
}

}  // namespace espeak
