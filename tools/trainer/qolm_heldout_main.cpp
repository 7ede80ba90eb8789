// qolm-heldout: measures trained language data on synthesized utterances
// (held-out voices) through the front end and the low-level recognizer.
//
//   qolm-heldout --lang FILE --context NAME [--param ID=VALUE]... [--threads N]
//                [--threshold N] [--no-loop] [--errors] [--carry-over] [--warp N] SET...
//
// NAME.context is the context description and NAME.words the word of each
// entry (as qolm-train writes them). Utterances whose words the context
// holds are in the grammar: for them it prints the word errors against the
// transcripts (substitutions, deletions, insertions), the share recognized
// exactly and the share rejected (nothing recognized, or a confidence below
// the threshold, 4000 by default, or the loop of the extra-event
// data beat the words, unless --no-loop); for the others the share rejected. For
// both, the confidences' quantiles and how many fall below each threshold
// in steps of 500. --errors lists every in-grammar utterance that was not
// recognized exactly. --carry-over runs the front end on one thread with its
// state carried from one utterance to the next, in the order of the sets
// (the frequency warp adapting across them, as in a recognizer that hears
// one speaker); without it every utterance starts from the front end's
// state as set up (and, with warp tables, is heard twice, the first time
// to choose the warp, as qolm-decode hears a file). --warp forces the front
// end's frequency warp class (1, 2, 4 or 8).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tools/decode/wav_reader.h"
#include "tools/trainer/corpus.h"
#include "tools/trainer/front_end_run.h"
#include "tools/trainer/low_level_decode.h"
#include "tools/trainer/tool_files.h"
#include "tools/trainer/trainer.h"
#include "tools/trainer/word_errors.h"

namespace {

train::ContextDescription readContext(const std::string& name) {
  train::ContextDescription c;
  c.text = trainer::readWholeFile(name + ".context");
  std::istringstream words(trainer::readWholeFile(name + ".words"));
  for (std::string w; std::getline(words, w);) c.entryWords.push_back(w);
  return c;
}

std::string join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Quantiles of the confidences, and the share below each threshold in steps of 500.
void printQuantiles(std::vector<int32_t> c) {
  if (c.empty()) return;
  std::sort(c.begin(), c.end());
  std::printf("  confidence 5/25/50/75/95 %%:");
  for (double q : {0.05, 0.25, 0.5, 0.75, 0.95}) std::printf(" %d", c[size_t(q * double(c.size() - 1))]);
  std::printf("\n  below:");
  for (int t = 2000; t <= 8000; t += 500) {
    const size_t below = size_t(std::lower_bound(c.begin(), c.end(), t) - c.begin());
    std::printf(" %d:%.0f%%", t, 100.0 * double(below) / double(c.size()));
  }
  std::printf("\n");
}

constexpr char kUsage[] =
    "usage: qolm-heldout --lang FILE --context NAME [--param ID=VALUE]... [--threads N] [--threshold N]\n"
    "                    [--no-loop] [--errors] [--carry-over] [--warp N] SET...\n";

constexpr char kHelp[] =
    "Measures language data on synthesized utterances (sets that\n"
    "tools/train/synthesize.py wrote) through the front end and the low-level\n"
    "recognizer, and prints the word errors and rejections (docs/training.md).\n"
    "\n"
    "  --lang FILE         the language data (required)\n"
    "  --context NAME      NAME.context, the context description, and NAME.words,\n"
    "                      the word of each entry, as qolm-train writes them\n"
    "                      (required)\n"
    "  --param ID=VALUE    a recognizer parameter by the engine's id, set before\n"
    "                      each utterance (may be repeated; qolm-decode --help\n"
    "                      lists them)\n"
    "  --threads N         threads (the machine's cores, at most 8)\n"
    "  --threshold N       the rejection threshold (4000)\n"
    "  --no-loop           a loop of the extra-event data that beats the words\n"
    "                      does not reject them\n"
    "  --errors            list every in-grammar utterance not recognized exactly\n"
    "  --carry-over        the front end on one thread, its state carried from one\n"
    "                      utterance to the next in the order of the sets (the\n"
    "                      frequency warp adapting across them); without it every\n"
    "                      utterance starts from the front end's state as set up\n"
    "                      and, with warp tables, is heard twice, the first time\n"
    "                      to choose the warp, as qolm-decode hears a file\n"
    "  --warp N            force the front end's frequency warp class (1, 2, 4 or 8)\n"
    "  -h, --help          this text\n"
    "\n"
    "Utterances whose words the context holds are in the grammar: for them the\n"
    "word errors (substitutions, deletions, insertions), the share recognized\n"
    "exactly and the share rejected; for the others the share rejected; for\n"
    "both the confidences' quantiles.\n"
    "\n"
    "Exit status: 0 measured, 1 a file or an option's value refused, 2 a wrong\n"
    "command line.\n";

int usage() {
  std::cerr << kUsage << "(qolm-heldout --help describes every option)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string lang, contextName;
    trainer::DecodeSettings settings;
    unsigned threads = trainer::defaultThreads();
    bool listErrors = false;
    int32_t threshold = 4000;
    bool useLoop = true;
    bool carryOver = false;
    uint8_t warp = 0;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
        return argv[++i];
      };
      if (a == "--help" || a == "-h") {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
      }
      if (a == "--lang") lang = value();
      else if (a == "--context") contextName = value();
      else if (a == "--threads") threads = unsigned(std::max(1ul, std::stoul(value())));
      else if (a == "--errors") listErrors = true;
      else if (a == "--no-loop") useLoop = false;
      else if (a == "--carry-over") carryOver = true;
      else if (a == "--warp") warp = uint8_t(std::stoul(value()));
      else if (a == "--threshold") threshold = int32_t(std::stol(value()));
      else if (a == "--param") {
        const std::string p = value();
        const size_t eq = p.find('=');
        if (eq == std::string::npos) return usage();
        settings.params.push_back({uint32_t(std::stoul(p.substr(0, eq))), int32_t(std::stol(p.substr(eq + 1)))});
      } else if (!a.empty() && a[0] == '-') return usage();
      else sets.push_back(a);
    }
    if (lang.empty() || contextName.empty() || sets.empty()) return usage();
    const std::string file = trainer::readWholeFile(lang);
    const std::vector<uint8_t> block(file.begin(), file.end());
    const train::ContextDescription context = readContext(contextName);
    std::vector<trainer::Corpus> parts;
    for (const std::string& s : sets) parts.push_back(trainer::readCorpus(s));
    const trainer::Corpus corpus = trainer::mergeCorpora(parts);
    const std::vector<trainer::Records> records =
        carryOver ? trainer::extractRecordsCarriedOver(corpus, block, trainer::kStreamFeatures, warp)
                  : trainer::extractRecords(corpus, block, trainer::kStreamFeatures, threads, {}, warp);

    std::vector<trainer::Recognized> results(records.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      trainer::LowLevelDecoder decoder(block, context);
      for (size_t u; (u = next++) < records.size();) results[u] = decoder.recognize(records[u].data, settings);
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    // Utterances whose words the context holds are in the grammar; the
    // others should come back rejected.
    auto inGrammar = [&](const trainer::CorpusUtterance& u) {
      for (const std::string& w : u.words) {
        if (std::find(context.entryWords.begin(), context.entryWords.end(), w) == context.entryWords.end())
          return false;
      }
      return true;
    };
    auto rejected = [&](const trainer::Recognized& r) {
      return r.words.empty() || r.confidence < threshold || (useLoop && r.loopBetter);
    };
    trainer::WordErrors total;
    size_t exact = 0, inside = 0, outside = 0, rejectedInside = 0, rejectedOutside = 0;
    std::vector<int32_t> confidencesInside, confidencesOutside;
    for (size_t u = 0; u < results.size(); ++u) {
      const trainer::CorpusUtterance& utt = corpus.utterances[u];
      if (!inGrammar(utt)) {
        ++outside;
        rejectedOutside += rejected(results[u]);
        confidencesOutside.push_back(results[u].confidence);
        continue;
      }
      ++inside;
      rejectedInside += rejected(results[u]);
      confidencesInside.push_back(results[u].confidence);
      const trainer::WordErrors e = trainer::wordErrors(utt.words, results[u].words);
      total += e;
      if (e.errors() == 0) ++exact;
      if (listErrors && e.errors() != 0) {
        std::cout << utt.wav << "\t" << utt.voice << "\t" << join(utt.words) << "\t" << join(results[u].words)
                  << "\t" << results[u].confidence << "\n";
      }
    }
    auto percent = [](size_t a, size_t b) { return 100.0 * double(a) / double(std::max<size_t>(1, b)); };
    std::map<uint32_t, size_t> warps;
    for (const trainer::Records& r : records) ++warps[r.warp];
    if (warps.size() > 1 || (!warps.empty() && warps.begin()->first != 1)) {
      std::printf("heard with warp class");
      for (const auto& [w, n] : warps) std::printf(" %u: %zu", w, n);
      std::printf("\n");
    }
    if (inside) {
      std::printf("in grammar: %zu utterances, %zu words: WER %.1f %% (sub %.1f %%, del %.1f %%, ins %.1f %%), "
                  "exact %.1f %%, rejected %.1f %%\n",
                  inside, total.words, percent(total.errors(), total.words), percent(total.substitutions, total.words),
                  percent(total.deletions, total.words), percent(total.insertions, total.words), percent(exact, inside),
                  percent(rejectedInside, inside));
      printQuantiles(confidencesInside);
    }
    if (outside) {
      std::printf("outside the grammar: %zu utterances, rejected %.1f %%\n", outside, percent(rejectedOutside, outside));
      printQuantiles(confidencesOutside);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qolm-heldout: " << e.what() << "\n";
    return 1;
  }
}
