/*
 * Gives the speaking benchmarks a baseline to compare against. A caller reads the thread clock,
 * runs Alone::speak() and reads the clock again for the CPU cost, while the returned value is the
 * wall time to the first samples. During the synthesis the callback counts samples and stamps the
 * first of them in static members, which the caller can read afterwards for the length of the
 * audio. Those members are reset by each speak, so speaks must not overlap.
 */
#pragma once
// What the speaking benchmarks share: the 200-word paragraph, espeak-ng
// alone speaking it to memory through its own callback, the thread's CPU
// clock and medians.
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/espeak/espeak_session.h"

namespace speakbench {

using Clock = std::chrono::steady_clock;

// Being inline, the array can be included by several sources; being an array and not a pointer, it
// lets sizeof give the full length of the text.
inline constexpr char kParagraph[] =
    "The harbour was quiet when the first boats came back from the sea. Fishermen tied their ropes to the old "
    "posts and carried heavy baskets up the stone steps. A small girl watched them from the wall, counting the "
    "gulls that circled above the market. Her grandfather had told her that the weather would change before "
    "noon, and the grey clouds in the west seemed to agree with him. Along the street, shop keepers opened "
    "their shutters and set out crates of apples, bread and bright yellow flowers. The baker waved at the "
    "postman, who was late again because his bicycle had a flat tyre. Somewhere a radio played an old song "
    "about summer evenings and lost letters. By nine o'clock the square was full of people buying fish, "
    "talking about the storm, and drinking coffee at the small tables near the fountain. Nobody noticed the "
    "stranger who sat alone on the bench, reading a map of the coast with great care. When the rain finally "
    "arrived, he folded the map, put on his hat, and walked slowly toward the lighthouse at the end of the "
    "pier, where the waves were already breaking white against the rocks.";

// Differences between two readings are what matter; a single value only tells how much CPU the
// thread has used so far.
inline double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// espeak-ng alone on the same text, to memory through its callback.
struct Alone {
  static inline uint64_t samples = 0;
  static inline bool heard = false;
  static inline Clock::time_point first;
  static int onAudio(void*, short* wav, int n, espeak_EVENT*) {
    // Calls without samples must not set heard, or the time to first audio would come out too
    // short.
    if (wav && n > 0) {
      if (!heard) {
        heard = true;
        first = Clock::now();
      }
      samples += uint64_t(n);
      benchmark::DoNotOptimize(wav[n - 1]);
    }
    return 0;
  }
  static double speak() {
    espeak::Session session;
    espeak_SetVoiceByName("en-us");
    session.setSink(onAudio, nullptr);
    espeak_SetParameter(espeakRATE, 175, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    // Reset after the set-up and just before the clock starts, so the counts belong to this
    // synthesis alone.
    samples = 0;
    heard = false;
    const Clock::time_point start = Clock::now();
    espeak_Synth(kParagraph, sizeof kParagraph, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                 nullptr);
    return std::chrono::duration<double>(first - start).count();
  }
};

// An empty list gives 0 instead of reading past its end.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace speakbench
