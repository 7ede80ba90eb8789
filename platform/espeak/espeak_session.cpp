#include "platform/espeak/espeak_session.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace espeak {

namespace {

std::mutex g_lock;
bool g_tried = false;
int g_rate = 0;  // espeak-ng's sample rate once initialised, else 0

// Terminates espeak-ng when the library goes: its buffers would otherwise
// stay behind in a process that unloaded every component over it.
struct Terminator {
  ~Terminator() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_rate > 0) espeak_Terminate();
    g_rate = 0;
  }
} g_terminator;

}  // namespace

Session::Session() {
  g_lock.lock();
  if (!g_tried) {
    g_tried = true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                       espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    g_rate = rate > 0 ? rate : 0;
  }
}

Session::~Session() { g_lock.unlock(); }

bool Session::ready() const { return g_rate > 0; }

int Session::sampleRate() const { return g_rate; }

}  // namespace espeak
