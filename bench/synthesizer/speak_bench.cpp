// Speaking a paragraph of 200 words through the engine glue (the stand-in
// pre-processor, grapheme-to-phoneme component and voice font over
// espeak-ng, every marker on) against espeak-ng alone synthesizing the same
// text to memory through its own callback, in the same process and run.
// Each iteration does both, one after the other, so that both see the same
// machine: the counters give the glue's CPU time over espeak-ng's, and its
// time to the first audio at the output callback over espeak-ng's to its
// first samples (medians).
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/espeak/espeak_session.h"
#include "platform/plat_path.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_objc.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/ttseg/ttseg.h"

namespace {

const char kParagraph[] =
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

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread only: waiting and work done on other threads are not in it. The
// two fields are joined into seconds, so 1 s and 500,000,000 ns give 1.5.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Turns "/tmp/x" into "\tmp\x"; the argument is taken by value, so the caller's string is
// unchanged.
std::string windowsPath(std::string s) {
  for (char& c : s) c = c == '/' ? '\\' : c;
  return s;
}

// The adapter: the engine text two bytes short of each buffer, and the audio
// counted, with the time of its first samples.
struct Adapter {
  std::string text = kParagraph;
  size_t read = 0;
  // Room for 4000 samples, about 181 ms at 22,050 Hz. The same buffer is handed out at every
  // output call, so audio is counted and then overwritten.
  std::vector<int16_t> pcm = std::vector<int16_t>(4000);
  std::vector<TtsegOutMarker> markers = std::vector<TtsegOutMarker>(256);
  uint64_t samples = 0;
  Clock::time_point start, first;
  bool heard = false;

  static QxResult input(void* user, uint32_t* length, char* buffer) {
    auto* a = static_cast<Adapter*>(user);
    // The test keeps the unsigned subtraction from wrapping: a length of 100 leaves room for 98
    // bytes, a length of 2 or less leaves none.
    const size_t room = *length > 2 ? *length - 2 : 0;
    const size_t n = std::min(room, a->text.size() - a->read);
    std::copy_n(a->text.data() + a->read, n, buffer);
    a->read += n;
    *length = uint32_t(n);
    // The end of the text is reported as 5, on a call that copied nothing. The call that delivers
    // the last piece still returns 0, because its n is not zero.
    return n == 0 ? 5 : 0;
  }
  static QxResult output(void* user, uint16_t, int16_t** pcm, uint32_t* n, TtsegOutMarker** m, uint32_t* k) {
    auto* a = static_cast<Adapter*>(user);
    // A call may bring no audio; it then just collects the buffers set below. Audio that did come
    // is counted first, since the pointers and sizes are overwritten afterwards.
    if (*pcm && *n) {
      if (!a->heard) {
        a->heard = true;
        a->first = Clock::now();
      }
      a->samples += *n;
      benchmark::DoNotOptimize((*pcm)[*n - 1]);
    }
    *pcm = a->pcm.data();
    *n = uint32_t(a->pcm.size());
    *m = a->markers.data();
    *k = uint32_t(a->markers.size());
    return 0;
  }
};

// A TTSEG instance of English at 22 kHz over the stand-in components.
struct Glue {
  // The handles are filled in the order the constructor opens them. A null or zero value means not
  // opened, which is what the destructor tests before each close.
  HeapHandle heap = nullptr;
  CritsecClass locks = 0;
  ResourceHandle resource{};
  ResourceRecord* record = nullptr;
  ParamContainer* params = nullptr;
  ObjectRegistry* registry = nullptr;
  BrokerClass* brokerClass = nullptr;
  BrokerObject* broker = nullptr;
  SafeHandle cls{}, instance{};
  std::filesystem::path dir;
  Adapter adapter;
  // Becomes true only at the end of a constructor that got through every step; a failed speak sets
  // it back to false.
  bool ok = false;

  // A failed step returns early instead of throwing, so the object still counts as constructed and
  // its destructor closes whatever was opened.
  Glue() {
    plat::setRootDirectory("/");
    // The process id in the name keeps benchmark processes that run at the same time out of each
    // other's directory.
    dir = std::filesystem::temp_directory_path() / ("qolm-speak-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string server = windowsPath(QOLM_SERVER_LIBRARY), core = windowsPath(QOLM_TTSCORE_LIBRARY);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the broker class is opened on the directory. Entries with nothing after the equals
    // sign carry only tags. The language English, the frequency 22 and the voice anna asked for
    // below match tag values written here.
    std::ofstream(dir / "qxconfig.ini")
        << "[Modules]\n"
        << "xcoder=" << server << ",xcoder_GetInterface\n"
        << "xlit/1252=" << server << ",xlit_1252_GetInterface\n"
        << "eng/qolm=\ntag@eng/qolm=COMPTYPE,TTSENGINE\n"
        << "lng/enu=\ntag@lng/enu=NAME,English\ntag@lng/enu=LANGUAGE,enu\n"
        << "pp/text/enu=" << core << ",pp_GetInterface\ntag@pp/text/enu=NAME,Text\ntag@pp/text/enu=LANGUAGE,enu\n"
        << "tag@pp/text/enu=PRIORITY,20\n"
        << "g2p/enu=" << core << ",g2p_GetInterface\n"
        << "vf/enu/anna/full=" << core << ",vf_GetInterface\n"
        << "tag@vf/enu/anna/full=COMPTYPE,VOICEFONT\ntag@vf/enu/anna/full=NAME,anna\n"
        << "tag@vf/enu/anna/full=LANGUAGE,enu\ntag@vf/enu/anna/full=REDUCTIONTYPE,full\n"
        << "tag@vf/enu/anna/full=VOICEAGE,Adult\ntag@vf/enu/anna/full=VOICETYPE,Female\n"
        << "tag@vf/enu/anna/full=ESPEAKVOICE,en-us\ntag@vf/enu/anna/full=PRIORITY,40\n"
        << "vf/tl/enu/anna/22=\ntag@vf/tl/enu/anna/22=COMPTYPE,TONALITHDATA\ntag@vf/tl/enu/anna/22=NAME,anna\n"
        << "tag@vf/tl/enu/anna/22=LANGUAGE,enu\ntag@vf/tl/enu/anna/22=REDUCTIONTYPE,full\n"
        << "tag@vf/tl/enu/anna/22=CODER,pcm\ntag@vf/tl/enu/anna/22=VOICEFREQUENCY,22\n"
        << "tag@vf/tl/enu/anna/22=BITRATE,352\ntag@vf/tl/enu/anna/22=OVERHEADFRAMES,2\n"
        << "tag@vf/tl/enu/anna/22=PRIORITY,10\n"
        << "synth/pcm=\ntag@synth/pcm=VOICEFREQUENCY,22\n";
    const std::string path = windowsPath(dir.string()) + "\\";
    // init keeps a bare pointer into path, so path has to stay alive and unchanged until
    // brk_ClassOpen has been called.
    const BrokerInit init{1, path.c_str(), 0};
    // The order matters: the resource needs the heap and the lock class, and the record,
    // parameters and registry need the resource. The chain stops at the first failure, so no call
    // gets a handle from a failed one.
    if (heap_Open2(&heap) != 0 || critsec_ClassOpen(&locks) != 0 ||
        rsrc_Open(heap, locks, nullptr, nullptr, &resource) != 0 || InitRsrcFunction(resource, &record) != 0 ||
        paramc_ObjOpen(0, resource, &params) != 0 || objc_ObjOpen(0, resource, &registry) != 0)
      return;
    record->paramContainer = params;
    record->objectRegistry = registry;
    if (brk_ClassOpen(resource, &init, 0, &brokerClass) != 0 || brk_ObjOpen("bench", brokerClass, &broker) != 0)
      return;
    record->brokerObject = broker;
    if (ttseg_ClassOpen(brokerClass, resource, &cls) != 0) return;
    // The adapter is passed as the user pointer, which input and output cast back. The instance is
    // therefore tied to the address of this Glue, which must not be copied or moved while the
    // instance is open.
    const TtsegCallbacks callbacks{Adapter::input, nullptr, Adapter::output, nullptr, 0};
    const TtsegParam list[] = {{kTtsegLanguage, {}, const_cast<char*>("English")}, {kTtsegFrequency, {22}, nullptr},
                               {kTtsegVoice, {}, const_cast<char*>("anna")}};
    uint32_t results[3] = {};
    if (ttseg_ObjOpen(cls, resource, &callbacks, &adapter, list, 3, results, &instance) != 0) return;
    // 511 has the nine lowest bits set, which is the setting with every marker on.
    TtsegParam mode{kTtsegMarkerMode, {511}, nullptr};
    ok = ttseg_SetParams(instance, 1, &mode, results) == 0;
  }
  // Closes in reverse order of opening, as the later objects were built on the earlier ones.
  ~Glue() {
    if (instance.ptr) ttseg_ObjClose(instance);
    if (cls.ptr) ttseg_ClassClose(cls);
    // The record only borrows the broker, the parameters and the registry. Its pointers are
    // cleared before their targets are closed, so that it never points at a closed object.
    if (record) record->brokerObject = nullptr;
    if (broker) brk_ObjClose(broker);
    if (brokerClass) brk_ClassClose(brokerClass);
    if (record) record->paramContainer = record->objectRegistry = nullptr;
    if (registry) objc_ObjClose(registry);
    if (params) paramc_ObjClose(params);
    if (resource.ptr) rsrc_Close(resource);
    if (heap) heap_Close(heap);
    std::filesystem::remove_all(dir);
    plat::setRootDirectory("");
  }

  // One speak of the paragraph: its seconds to the first audio.
  double speak() {
    // Without this rewind a second speak would find read at the end of the text, and input would
    // report the end at once. Clearing heard lets output stamp the first audio again.
    adapter.read = 0;
    adapter.samples = 0;
    adapter.heard = false;
    adapter.start = Clock::now();
    if (ttseg_Speak(instance) != 0) ok = false;
    return std::chrono::duration<double>(adapter.first - adapter.start).count();
  }
};

// espeak-ng alone on the same text, to memory through its callback.
struct Alone {
  // The sink is registered with a null user pointer, so the callback keeps its counts in static
  // members. They hold one speak at a time.
  static inline uint64_t samples = 0;
  static inline bool heard = false;
  static inline Clock::time_point first;
  static int onAudio(void*, short* wav, int n, espeak_EVENT*) {
    // espeak-ng marks the end of synthesis with a null wav, and a call may carry events without
    // samples; neither counts as audio.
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
    // The session, voice and parameters are set up before start is taken. Their cost is thus
    // missing from the returned time but included in the CPU time the caller measures around
    // speak().
    espeak::Session session;
    espeak_SetVoiceByName("en-us");
    session.setSink(onAudio, nullptr);
    espeak_SetParameter(espeakRATE, 175, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    samples = 0;
    heard = false;
    const Clock::time_point start = Clock::now();
    // sizeof counts the terminating zero as well, so the size covers the whole string.
    espeak_Synth(kParagraph, sizeof kParagraph, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                 nullptr);
    return std::chrono::duration<double>(first - start).count();
  }
};

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper of the
// two middle values: 4, 1, 3, 2 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SpeakParagraph(benchmark::State& state) {
  Glue glue;
  if (!glue.ok) {
    state.SkipWithError("no TTSEG instance over the stand-in components");
    return;
  }
  double aloneCpu = 0, glueCpu = 0;
  std::vector<double> aloneFirst, glueFirst;
  // The glue was opened before the loop, so its set-up is in neither sum.
  for (auto _ : state) {
    double t = threadCpuSeconds();
    aloneFirst.push_back(Alone::speak());
    aloneCpu += threadCpuSeconds() - t;
    t = threadCpuSeconds();
    glueFirst.push_back(glue.speak());
    glueCpu += threadCpuSeconds() - t;
  }
  if (!glue.ok) state.SkipWithError("a speak failed");
  // A ratio of totals, so the number of iterations cancels out: 30 ms of glue against 20 ms alone
  // gives 1.5.
  state.counters["cpu_ratio"] = glueCpu / aloneCpu;
  state.counters["glue_cpu_ms"] = 1e3 * glueCpu / double(state.iterations());
  state.counters["alone_cpu_ms"] = 1e3 * aloneCpu / double(state.iterations());
  state.counters["first_audio_ratio"] = median(glueFirst) / median(aloneFirst);
  state.counters["glue_first_us"] = 1e6 * median(glueFirst);
  state.counters["alone_first_us"] = 1e6 * median(aloneFirst);
  // Each speak resets its sample count, so these two counters describe the last iteration, not the
  // sum. 441,000 samples at 22,050 Hz are 20 seconds.
  state.counters["glue_seconds_of_audio"] = double(glue.adapter.samples) / 22050.0;
  state.counters["alone_seconds_of_audio"] = double(Alone::samples) / 22050.0;
}
BENCHMARK(BM_SpeakParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
