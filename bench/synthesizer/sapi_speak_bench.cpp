// Speaking the 200-word paragraph through SAPI 5 against espeak-ng alone,
// in the same run: in process, the installed server created by the host
// from its voice token (fragments, engine text, the speak loop, audio and
// events to the site) against espeak-ng synthesizing to memory; and as
// commands, qolm-speak writing a WAV file against the espeak-ng command
// writing one (CPU of the child processes). The counters give each ratio.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/synthesizer/speak_common.h"
#include "platform/com/com_activation.h"
#include "platform/plat_codepage.h"
#include "platform/plat_installroot.h"
#include "platform/sapi/host/tts_host.h"
#include "tools/install/install_command.h"

namespace {

using namespace speakbench;

constexpr char16_t kToken[] = u"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\QOLMTL_ENU_demo";

std::filesystem::path installed() {
  static const std::filesystem::path root = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("qolm-sapi-bench-" + std::to_string(::getpid()));
    std::ostringstream out, err;
    install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, "", "", {QOLM_TTS_SERVER, QOLM_TTS_CORE, ""}};
    if (install::run({"--root", dir.string()}, io) != 0) return std::filesystem::path();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                 ("qolm-sapi-bench-" + std::to_string(::getpid()))); });
    return dir;
  }();
  return root;
}

double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void BM_SpeakParagraphThroughSapi(benchmark::State& state) {
  if (installed().empty()) {
    state.SkipWithError("the server could not be installed");
    return;
  }
  plat::useInstallRoot(installed().string());
  const auto text = sapi::host::plainText(plat::utf8ToWide(kParagraph), 0x409);
  double aloneCpu = 0, sapiCpu = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    // A voice of its own for each speak, opened outside the measured time,
    // so that the host's store of every speak's audio does not grow.
    state.PauseTiming();
    auto host = std::make_unique<sapi::host::TtsHost>();
    const bool opened = SUCCEEDED(host->open(kToken, nullptr));
    state.ResumeTiming();
    if (!opened) {
      state.SkipWithError("the voice did not open");
      break;
    }
    double t = threadCpuSeconds();
    Alone::speak();
    aloneCpu += threadCpuSeconds() - t;
    t = threadCpuSeconds();
    if (FAILED(host->speak(*text))) state.SkipWithError("a speak failed");
    sapiCpu += threadCpuSeconds() - t;
    bytes = host->audio().size();
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["cpu_ratio"] = sapiCpu / aloneCpu;
  state.counters["sapi_cpu_ms"] = 1e3 * sapiCpu / double(state.iterations());
  state.counters["alone_cpu_ms"] = 1e3 * aloneCpu / double(state.iterations());
  state.counters["sapi_seconds_of_audio"] = double(bytes) / 44100.0;
  state.counters["alone_seconds_of_audio"] = double(Alone::samples) / 22050.0;
  CoFreeUnusedLibraries();
  plat::useInstallRoot("");
}
BENCHMARK(BM_SpeakParagraphThroughSapi)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SpeakCommandAgainstEspeakCommand(benchmark::State& state) {
  if (installed().empty() || std::system("command -v espeak-ng >/dev/null 2>&1") != 0) {
    state.SkipWithError("no installation or no espeak-ng command");
    return;
  }
  const auto dir = installed();
  const std::string text = (dir / "paragraph.txt").string();
  std::ofstream(text) << kParagraph;
  const std::string speak = std::string(QOLM_SPEAK_TOOL) + " --root '" + dir.string() + "' -f '" + text + "' -o '" +
                            (dir / "speak.wav").string() + "'";
  const std::string espeak = "espeak-ng -v en-us -f '" + text + "' -w '" + (dir / "espeak.wav").string() + "'";
  double speakCpu = 0, espeakCpu = 0;
  for (auto _ : state) {
    double t = childCpuSeconds();
    if (std::system(espeak.c_str()) != 0) state.SkipWithError("espeak-ng failed");
    espeakCpu += childCpuSeconds() - t;
    t = childCpuSeconds();
    if (std::system(speak.c_str()) != 0) state.SkipWithError("qolm-speak failed");
    speakCpu += childCpuSeconds() - t;
  }
  state.counters["cpu_ratio"] = speakCpu / espeakCpu;
  state.counters["qolm_speak_cpu_ms"] = 1e3 * speakCpu / double(state.iterations());
  state.counters["espeak_ng_cpu_ms"] = 1e3 * espeakCpu / double(state.iterations());
}
BENCHMARK(BM_SpeakCommandAgainstEspeakCommand)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
