// Recognition end to end on the demo language data of data/ and speech
// synthesized by espeak-ng (tools/train/synthesize.py, held-out voices,
// made once into the build folder), on two roads side by side: the
// engine's own (qolm-decode's: factory, grammar from rule descriptions,
// context, the factory's front end and recognizer) and the direct one it
// replaced (bench/api/direct_decoder.h). Two grammars: the digit-string
// context of data/ over digit strings, and a 100-word list (the demo's 44
// words and 56 made of pairs of their pronunciations) over the command
// words spoken alone.
//
// Counters: x_real_time, the audio's length over the decoding CPU time of
// the thread; peak_MB, the most the engine heap held from the road's
// construction to the end of its run; words_correct, the files whose words
// match their transcript.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/api/direct_decoder.h"
#include "platform/plat_heap.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/decode/decoder.h"
#include "tools/decode/wav_reader.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/description_reader.h"

namespace {

namespace fs = std::filesystem;

struct Utterance {
  std::vector<int16_t> samples;
  std::string words;
};

struct Set {
  std::vector<uint8_t> image;
  std::vector<Utterance> utterances;
  double seconds = 0;
  std::string error;
};

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The synthesized files of a set (made when missing) with their transcripts.
std::vector<Utterance> synthesized(const std::string& name, const std::string& arguments, std::string* error) {
  const fs::path dir = fs::path(QOLM_BENCH_AUDIO_DIR) / name;
  const fs::path manifest = dir / "manifest.tsv";
  if (!fs::exists(manifest)) {
    const std::string command = "python3 " + std::string(QOLM_SOURCE_DIR) + "/tools/train/synthesize.py --out " +
                                dir.string() + " --split heldout --augment none --seed 7 " + arguments + " >/dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(manifest)) {
      *error = "cannot synthesize the " + name + " set (espeak-ng and sox needed)";
      return {};
    }
  }
  std::vector<Utterance> out;
  std::istringstream lines(readText(manifest));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, transcript;
    std::getline(fields, file, '\t');
    std::getline(fields, transcript, '\t');
    const wav::ReadResult r = wav::readFile((dir / file).string());
    if (r.ok) out.push_back({r.samples, transcript});
  }
  return out;
}

// The 100-word list: every word entry of the demo's contexts, then words
// whose pronunciation is one word's followed by the next one's.
std::vector<uint8_t> hundredWords() {
  std::vector<std::string> prons;
  for (const char* context : {"digits.context", "yes-no.context", "commands.context"}) {
    std::istringstream lines(readText(fs::path(QOLM_SOURCE_DIR) / "data" / context));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("entry 128 ", 0) != 0) continue;
      // The entry's first pronunciation.
      const size_t item = line.find("item 1:");
      prons.push_back(line.substr(item + 7, line.find(' ', item + 7) - item - 7));
    }
  }
  const size_t real = prons.size();
  for (size_t i = 0; prons.size() < 100; ++i) prons.push_back(prons[i % real] + "," + prons[(i + 7) % real]);
  // The demo's language line, so that the list fits the language data.
  std::string text;
  std::istringstream head(readText(fs::path(QOLM_SOURCE_DIR) / "data/commands.context"));
  for (std::string line; std::getline(head, line);) {
    if (line.rfind("language ", 0) == 0) text += line + "\n";
  }
  text += "flags 0\nentry 1 item 1:0 succ";
  for (size_t w = 0; w < prons.size(); ++w) text.append(1, ' ').append(std::to_string(w + 2));
  text += "\nentry 2 item 1:0\n";
  for (const std::string& p : prons) text += "entry 128 item 1:" + p + " succ 1\n";
  return fixtures::writeContextImage(fixtures::readContextDescription(text));
}

const std::vector<uint8_t>& language() {
  static const std::vector<uint8_t> data = readFile(fs::path(QOLM_SOURCE_DIR) / "data/enu-demo.langdata");
  return data;
}

const Set& digits() {
  static const Set s = [] {
    Set s;
    s.image = fixtures::writeContextImage(
        fixtures::readContextDescription(readText(fs::path(QOLM_SOURCE_DIR) / "data/digits.context")));
    s.utterances = synthesized("digits", "--count 40 --digits 3-6", &s.error);
    return s;
  }();
  return s;
}

const Set& words() {
  static const Set s = [] {
    Set s;
    s.image = hundredWords();
    const fs::path vocabulary = fs::path(QOLM_BENCH_AUDIO_DIR) / "commands.txt";
    fs::create_directories(vocabulary.parent_path());
    std::ofstream(vocabulary) << readText(fs::path(QOLM_SOURCE_DIR) / "data/commands.words");
    s.utterances = synthesized("commands", "--count 40 --words 1-1 --vocabulary " + vocabulary.string(), &s.error);
    return s;
  }();
  return s;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class Road>
void recognize(benchmark::State& state, const Set& set) {
  if (!set.error.empty() || set.utterances.empty()) {
    state.SkipWithError(set.error.empty() ? "no utterances" : set.error.c_str());
    return;
  }
  OOC_INIT();
  auto* heap = static_cast<plat::Heap*>(OOC_GetHeap());
  plat::heapResetPeak(heap);
  {
    Road road(language(), set.image);
    double cpu = 0, audio = 0;
    size_t correct = 0;
    for (auto _ : state) {
      correct = 0;
      for (const Utterance& u : set.utterances) {
        const double before = threadSeconds();
        const decode::Recognition r = road.recognize(u.samples);
        cpu += threadSeconds() - before;
        audio += double(u.samples.size()) / 16000.0;
        std::string heard;
        for (const std::string& w : r.words) heard += (heard.empty() ? "" : " ") + w;
        correct += heard == u.words;
      }
    }
    state.counters["x_real_time"] = cpu > 0 ? audio / cpu : 0;
    state.counters["words_correct"] = double(correct);
    state.counters["files"] = double(set.utterances.size());
  }
  state.counters["peak_MB"] = double(plat::heapPeakBytes(heap)) / (1024.0 * 1024.0);
  OOC_TERMINATE();
}

void DigitsApiRoad(benchmark::State& state) { recognize<decode::Decoder>(state, digits()); }
void DigitsDirectRoad(benchmark::State& state) { recognize<directroad::DirectDecoder>(state, digits()); }
void WordListApiRoad(benchmark::State& state) { recognize<decode::Decoder>(state, words()); }
void WordListDirectRoad(benchmark::State& state) { recognize<directroad::DirectDecoder>(state, words()); }

BENCHMARK(DigitsDirectRoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DigitsApiRoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WordListDirectRoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WordListApiRoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
