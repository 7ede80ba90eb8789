// qolm-train: trains the demo language data from synthesized utterances.
//
//   qolm-train --vocabulary FILE --out FILE [--contexts DIR] [--seed N]
//              [--threads N] [--components 1,2,4] [--name TEXT]
//              [--word-penalty N] [--garbage-bonus N] [--reference-bonus N]
//              [--reference-phones K] [--reference-lead N] [--loop-cost N]
//              [--phone-loop] [--loop-components K]
//              [--state-repeats A,B,C [--repeat-vowels-only]] [--loop-repeats A,B,C]
//              [--tree-leaves N [--leaf-frames N] [--tree-components 1,2,4]]
//              [--warp [--warp-scale N] [--warp-codewords N]]
//              [--noise-option N] [--clip S] SET...
//
// Each SET is a folder that tools/train/synthesize.py wrote (its WAV files
// and manifest.tsv). The language data goes to --out; with --contexts, the
// digit-string, yes/no and command contexts (digits.context, yes-no.context,
// commands.context) go there, each with a .words file that names the word
// of every entry, one a line (empty for the start, the end and pauses).
// --word-penalty is the decoders' default cost of a word (scorer units);
// --garbage-bonus lowers the garbage model's score by that many units a
// frame (the loop of the extra-event data and, unless --reference-bonus
// gives the confidences' reference a copy of its own with that bonus,
// every confidence); --reference-phones K makes the reference instead one
// state of every phone state trained again in K components, about the
// best phone state's score a frame; --reference-lead adds that many score
// units a frame to every state but the reference (and a copy of it that
// the utterance confidence's boundary frames use), lowering every confidence (77
// confidence steps a unit) without changing which path wins; --phone-loop
// makes the loop of the extra-event data one over the silence, every phone
// and the garbage, through the garbage state, in place of the garbage
// alone; --loop-cost is what that loop pays to enter each of its chains
// (a phone, a garbage or silence stretch), and --loop-components K gives
// its phone chains states of their own, every phone state trained again in
// K components (as the reference's); --state-repeats gives how often
// each of a phone's three states comes in a row (1 to 3 each; default
// 1,1,1), in training and in the data's unit tables, a
// phone's minimum duration in frames being their sum, and with
// --repeat-vowels-only only the vowels' states repeat; --loop-repeats gives
// the phone loop's chains repeats of their own, every phone alike (1,1,1: a
// loop that moves faster than words held to minimum durations);
// --tree-leaves N makes the phone states context-dependent: trees over each
// phone's neighbours in its word and its place at the word's edges, grown
// to N leaves in all by likelihood gain, each leaf keeping at least
// --leaf-frames frames (200), the leaves trained with the --tree-components
// schedule (that of --components when not given); --warp normalises the
// speakers: each training speaker's frequency warp is the one (of the front
// end's four) whose features the models fit best, the models are trained
// again on every speaker's warped features, and the data gets the warp
// estimator's tables: --warp-codewords fine codewords (256), score bytes
// of --warp-scale per nat (10); --clip sets how
// many standard deviations the widest feature spans on each side of 128
// (4). Progress goes to standard error.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/train/demo_contexts.h"
#include "tools/trainer/tool_files.h"
#include "tools/trainer/trainer.h"

namespace {

void writeContext(const std::filesystem::path& dir, const std::string& name, const train::ContextDescription& c) {
  trainer::writeWholeFile(dir / (name + ".context"), c.text);
  std::string words;
  for (const std::string& w : c.entryWords) words += w + "\n";
  trainer::writeWholeFile(dir / (name + ".words"), words);
}

std::vector<size_t> sizes(const std::string& list) {
  std::vector<size_t> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const unsigned long n = std::stoul(item);
    if (n == 0 || n > 64) throw std::invalid_argument("components between 1 and 64");
    out.push_back(n);
  }
  if (out.empty()) throw std::invalid_argument("no component counts");
  return out;
}

std::vector<uint8_t> repeats(const std::string& list) {
  std::vector<uint8_t> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const unsigned long n = std::stoul(item);
    if (n == 0 || n > train::kMaxStateRepeat) throw std::invalid_argument("state repeats between 1 and 3");
    out.push_back(uint8_t(n));
  }
  if (out.size() != train::kStatesPerUnit) throw std::invalid_argument("three state repeats, one per phone state");
  return out;
}

constexpr char kUsage[] =
    "usage: qolm-train --vocabulary FILE --out FILE [--contexts DIR] [--seed N] [--threads N]\n"
    "                  [--components 1,2,4] [--name TEXT] [--word-penalty N] [--garbage-bonus N]\n"
    "                  [--reference-bonus N] [--reference-phones K] [--reference-lead N] [--loop-cost N]\n"
    "                  [--phone-loop] [--loop-components K] [--state-repeats A,B,C [--repeat-vowels-only]]\n"
    "                  [--loop-repeats A,B,C] [--tree-leaves N [--leaf-frames N] [--tree-components 1,2,4]]\n"
    "                  [--warp [--warp-scale N] [--warp-codewords N]] [--noise-option N] [--clip S] SET...\n";

constexpr char kHelp[] =
    "Trains language data from synthesized utterances and recordings with the\n"
    "recognizer's own front end (docs/training.md). Each SET is a folder that\n"
    "tools/train/synthesize.py or prepare_recordings.py wrote (WAV files and\n"
    "manifest.tsv). Progress goes to standard error.\n"
    "\n"
    "  --vocabulary FILE     the dictionary's words, one a line (required)\n"
    "  --out FILE            the language data file to write (required)\n"
    "  --contexts DIR        also write the digit-string, yes/no and command\n"
    "                        contexts there (NAME.context, and NAME.words with the\n"
    "                        word of every entry, empty for the start, the end and\n"
    "                        pauses)\n"
    "  --seed N              the synthesis seed, recorded in the data (0)\n"
    "  --threads N           threads (the machine's cores, at most 8)\n"
    "  --components LIST     the components per state, stage by stage (1,2,4)\n"
    "  --name TEXT           the language text (\"ENU qolm demo\")\n"
    "  --word-penalty N      the decoders' default cost of a word, scorer units (0)\n"
    "  --garbage-bonus N     taken off the garbage model's score every frame (0):\n"
    "                        for the extra-event loop and, unless --reference-bonus,\n"
    "                        every confidence\n"
    "  --reference-bonus N   the confidences' reference a copy of the garbage model\n"
    "                        of its own with this bonus (none: the garbage model)\n"
    "  --reference-phones K  the reference instead one state of every phone state,\n"
    "                        trained again in K components (0: off)\n"
    "  --reference-lead N    score units a frame added to every state but the\n"
    "                        reference, lowering every confidence (0)\n"
    "  --phone-loop          the extra-event loop over the silence, every phone and\n"
    "                        the garbage (off: the garbage alone)\n"
    "  --loop-cost N         what the loop pays to enter each of its chains (0)\n"
    "  --loop-components K   the loop's phone chains with states of their own in K\n"
    "                        components (0: the phones' states)\n"
    "  --state-repeats A,B,C how often each of a phone's three states comes in a row,\n"
    "                        1-3 each (1,1,1); --repeat-vowels-only: vowels only\n"
    "  --loop-repeats A,B,C  the loop's chains' repeats, every phone alike (the\n"
    "                        phones' own)\n"
    "  --tree-leaves N       context-dependent phone states: trees over each phone's\n"
    "                        neighbours in its word and its place at the word's\n"
    "                        edges, grown to N leaves in all by likelihood gain (0:\n"
    "                        off)\n"
    "  --leaf-frames N       the frames every leaf keeps at least (200)\n"
    "  --tree-components L   the leaves' components, stage by stage (those of\n"
    "                        --components)\n"
    "  --warp                normalise the speakers: each training speaker's\n"
    "                        frequency warp the one (of the front end's four) whose\n"
    "                        features the models fit best, the models trained again\n"
    "                        on the warped features, and the warp estimator's\n"
    "                        tables in the data\n"
    "  --warp-codewords N    the warp estimator's fine codewords (256)\n"
    "  --warp-scale N        its score bytes per nat (10)\n"
    "  --noise-option N      the front end's comfort noise (chunk 0x220) in training\n"
    "                        and in the data: 0 none, 1 uniform, 2 summed (no chunk)\n"
    "  --clip S              standard deviations the widest feature spans on each\n"
    "                        side of 128 (4)\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status: 0 written, 1 a file, an option's value or the training failed,\n"
    "2 a wrong command line.\n";

int usage() {
  std::cerr << kUsage << "(qolm-train --help describes every option)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    trainer::TrainerOptions o;
    o.threads = trainer::defaultThreads();
    std::string vocabulary, out, contexts;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
        return argv[++i];
      };
      if (a == "--help" || a == "-h") {
        std::cout << kUsage << "\n" << kHelp;
        return 0;
      }
      if (a == "--vocabulary") vocabulary = value();
      else if (a == "--out") out = value();
      else if (a == "--contexts") contexts = value();
      else if (a == "--seed") o.seed = std::stoull(value());
      else if (a == "--threads") o.threads = unsigned(std::max(1ul, std::stoul(value())));
      else if (a == "--components") o.components = sizes(value());
      else if (a == "--name") o.name = value();
      else if (a == "--word-penalty") o.wordPenalty = int16_t(std::stoi(value()));
      else if (a == "--garbage-bonus") o.garbageBonus = std::stod(value());
      else if (a == "--loop-cost") o.loopEntryCost = int32_t(std::stol(value()));
      else if (a == "--phone-loop") o.phoneLoop = true;
      else if (a == "--loop-components") o.loopComponents = std::stoul(value());
      else if (a == "--reference-bonus") o.referenceBonus = std::stod(value());
      else if (a == "--reference-phones") o.referencePhoneComponents = std::stoul(value());
      else if (a == "--reference-lead") o.referenceLead = uint16_t(std::stoul(value()));
      else if (a == "--state-repeats") o.stateRepeats = repeats(value());
      else if (a == "--repeat-vowels-only") o.repeatVowelsOnly = true;
      else if (a == "--loop-repeats") o.loopRepeats = repeats(value());
      else if (a == "--tree-leaves") o.treeLeaves = std::stoul(value());
      else if (a == "--leaf-frames") o.leafFrames = std::stod(value());
      else if (a == "--tree-components") o.treeComponents = sizes(value());
      else if (a == "--warp") o.warp = true;
      else if (a == "--warp-scale") o.warpTables.bytesPerNat = std::stod(value());
      else if (a == "--warp-codewords") o.warpTables.codewords = std::stoul(value());
      else if (a == "--noise-option") {
        const unsigned long n = std::stoul(value());
        if (n > 2) throw std::invalid_argument("--noise-option must be 0, 1 or 2");
        o.noiseOption = uint32_t(n);
      } else if (a == "--clip") o.clipSigma = std::stod(value());
      else if (!a.empty() && a[0] == '-') return usage();
      else sets.push_back(a);
    }
    if (vocabulary.empty() || out.empty() || sets.empty()) return usage();
    const std::vector<std::string> names = train::vocabularyNames(trainer::readWholeFile(vocabulary));
    o.vocabulary = names;
    o.progress = [](const std::string& line) { std::cerr << "qolm-train: " << line << std::endl; };
    std::vector<trainer::Corpus> parts;
    for (const std::string& s : sets) parts.push_back(trainer::readCorpus(s));
    const trainer::TrainedLanguage t = trainer::trainLanguage(trainer::mergeCorpora(parts), o);
    trainer::writeWholeFile(out, std::string(t.block.begin(), t.block.end()));
    std::cerr << "qolm-train: " << out << ", " << t.block.size() << " bytes, " << t.utterances << " utterances ("
              << t.leftOut << " left out)" << std::endl;
    if (!contexts.empty()) {
      std::filesystem::create_directories(contexts);
      const train::DemoContexts c = train::demoContexts(t.models, t.vocabulary, names, t.provenance);
      writeContext(contexts, "digits", c.digits);
      writeContext(contexts, "yes-no", c.yesNo);
      writeContext(contexts, "commands", c.commands);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qolm-train: " << e.what() << "\n";
    return 1;
  }
}
