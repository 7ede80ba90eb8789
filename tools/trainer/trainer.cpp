/*
 * Turns a corpus of utterances into a block of language data in stages, running the front end
 * again whenever a stage has estimated something it needs. trainLanguage drives them:
 * transcriptions give the dictionary and one state chain per utterance, then come the priors, the
 * projection and the state models, with speaker warps and context-dependent leaves when asked.
 * Records, features, chains and alignments are parallel vectors in corpus order, so an unusable
 * utterance keeps its place instead of being removed. In the state numbers the silence comes
 * first, with kStatesPerUnit states, and the phones' states or leaves follow.
 */
#include "tools/trainer/trainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/decode/lead_in.h"
#include "tools/decode/wav_reader.h"
#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tools/train/context_tree.h"
#include "tools/train/espeak_phones.h"
#include "tools/train/linear_projection.h"
#include "tools/train/normalisation_priors.h"
#include "tools/train/scorer_scheme.h"
#include "tools/train/viterbi_training.h"

namespace trainer {
namespace {

constexpr uint32_t kFrameShift = 192;  // the front end's 12 ms frames at 16 kHz
constexpr size_t kDynamicFeatures = 39;

void say(const TrainerOptions& o, const std::string& line) {
  if (o.progress) o.progress(line);
}

// Language data that holds only what the front end reads.
std::vector<uint8_t> frontEndBlock(std::optional<fixtures::Priors> priors,
                                   std::optional<fixtures::Projection> projection, std::optional<uint32_t> noiseOption) {
  // The priors and the projection stay empty in the passes that run before they are estimated: the
  // first pass has neither, the second the priors alone, later ones both. The noise option is the
  // same in every pass.
  fixtures::FrontEndData data;
  data.frameShift = kFrameShift;
  data.noiseOption = noiseOption;
  data.priors = std::move(priors);
  data.projection = std::move(projection);
  fixtures::LangDataDesc d = fixtures::frontEndLangData(data, "ENU trainer front end");
  d.languageCode = "ENU";
  d.transcriptionKind = "Broad";
  return fixtures::writeLangData(d);
}

fixtures::Priors asChunk(const train::NormalisationPriors& p) { return {p.secondMoments, p.means}; }

// The weights lie row after row in one flat array; each chunk row is its slice with the row's bias
// appended, so it holds columns + 1 values. With 39 columns, row 2 takes weights 78 to 116 and
// ends with bias[2].
fixtures::Projection asChunk(const train::QuantisedProjection& q) {
  fixtures::Projection p;
  p.shifts[0] = q.firstShift;
  p.shifts[1] = q.secondShift;
  for (uint16_t r = 0; r < q.rows; ++r) {
    std::vector<int16_t> row(q.weights.begin() + r * q.columns, q.weights.begin() + (r + 1) * q.columns);
    row.push_back(q.bias[r]);
    p.rows.push_back(std::move(row));
  }
  return p;
}

// Each utterance's phones per word: espeak-ng's own when they split into
// as many words as the transcript, else none (the dictionary's then).
struct Transcribed {
  std::vector<std::vector<std::string>> words;
  // False leaves words empty, and chainOf then takes the dictionary's pronunciations.
  bool own = false;
};

std::vector<Transcribed> transcribe(const Corpus& corpus) {
  std::vector<Transcribed> out(corpus.utterances.size());
  for (size_t u = 0; u < out.size(); ++u) {
    const train::MappedWords m = train::mapEspeakPhonemes(corpus.utterances[u].phonemes);
    // A split is taken whole or not at all: no unknown phoneme, the transcript's word count, and
    // no word without phones. The count matters because later code pairs word w of the split with
    // word w of the transcript by index.
    bool ok = m.unknown.empty() && m.words.size() == corpus.utterances[u].words.size();
    for (const auto& w : m.words) ok = ok && !w.empty();
    if (ok) out[u] = {m.words, true};
  }
  return out;
}

// Per vocabulary word the pronunciations its utterances were spoken with,
// most frequent first, those under the share left out.
std::vector<train::VocabularyWord> dictionary(const Corpus& corpus, const std::vector<Transcribed>& t,
                                              const TrainerOptions& o) {
  // Counts occurrences, so a word said twice in one utterance counts twice. The inner map is
  // ordered by phone sequence, which together with the stable sort below keeps the order of
  // equally frequent pronunciations the same from run to run.
  std::map<std::string, std::map<std::vector<std::string>, size_t>> seen;
  for (size_t u = 0; u < t.size(); ++u) {
    if (!t[u].own) continue;
    for (size_t w = 0; w < t[u].words.size(); ++w) ++seen[corpus.utterances[u].words[w]][t[u].words[w]];
  }
  std::vector<train::VocabularyWord> out;
  for (const std::string& word : o.vocabulary) {
    const auto it = seen.find(word);
    // Only utterances with their own split were counted, so a word heard solely in the others also
    // ends the training here.
    if (it == seen.end()) throw std::runtime_error("no utterance speaks the word " + word);
    std::vector<std::pair<size_t, std::vector<std::string>>> ranked;
    size_t total = 0;
    for (const auto& [pron, n] : it->second) {
      ranked.push_back({n, pron});
      total += n;
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    train::VocabularyWord v{word, {}};
    for (const auto& [n, pron] : ranked) {
      // The most frequent pronunciation is kept whatever its share, and since the list is sorted
      // the first one under the share ends it. With a share of 0.1 and counts 90, 8 and 2, the
      // limit is 10 and only the first stays. maxPronunciations must be at least 1, because
      // chainOf reads prons[0].
      if (v.prons.size() >= o.maxPronunciations) break;
      if (!v.prons.empty() && double(n) < o.pronunciationShare * double(total)) break;
      v.prons.push_back(pron);
    }
    out.push_back(std::move(v));
  }
  return out;
}

// The phones the transcriptions use, in the order of the shared set.
std::vector<std::string> phonesUsed(const std::vector<Transcribed>& t, const std::vector<train::VocabularyWord>& v) {
  std::vector<std::string> used;
  auto note = [&](const std::vector<std::string>& phones) {
    for (const std::string& p : phones) {
      if (std::find(used.begin(), used.end(), p) == used.end()) used.push_back(p);
    }
  };
  for (const Transcribed& x : t) {
    for (const auto& w : x.words) note(w);
  }
  for (const auto& w : v) {
    for (const auto& p : w.prons) note(p);
  }
  std::vector<std::string> ordered;
  // Walking the shared set makes the order independent of which utterance came first. A phone's
  // place in this list is its number in the chains and in every table indexed by phone.
  for (const std::string& p : train::espeakPhoneSet()) {
    if (std::find(used.begin(), used.end(), p) != used.end()) ordered.push_back(p);
  }
  return ordered;
}

// Builds the chain from the utterance's own phones or, without them, from each word's first
// dictionary entry, its most frequent one. It reads m.phones and m.stateRepeats, so both must be
// set before. An empty chain marks an utterance that train and warpSpeakers pass over.
train::Chain chainOf(const CorpusUtterance& u, const Transcribed& t, const std::vector<train::VocabularyWord>& v,
                     const train::ModelSet& m) {
  const std::vector<std::string>& phones = m.phones;
  std::vector<std::vector<uint32_t>> words;
  for (size_t w = 0; w < u.words.size(); ++w) {
    const std::vector<std::string>* pron = t.own ? &t.words[w] : nullptr;
    if (!pron) {
      for (const auto& entry : v) {
        if (entry.text == u.words[w]) pron = &entry.prons[0];
      }
    }
    if (!pron) return {};  // a word outside the vocabulary without its own phones
    std::vector<uint32_t> numbers;
    for (const std::string& p : *pron) {
      numbers.push_back(uint32_t(std::find(phones.begin(), phones.end(), p) - phones.begin()));
    }
    words.push_back(std::move(numbers));
  }
  train::PhoneChainLayout layout;
  layout.repeats = m.stateRepeats;
  return train::phoneChain(words, layout);
}

// The repeats of every phone's states, as the options ask.
std::vector<std::vector<uint8_t>> stateRepeats(const std::vector<std::string>& phones, const TrainerOptions& o) {
  std::vector<std::vector<uint8_t>> out;
  // Empty means that no repeats were asked for. Under repeatVowelsOnly a consonant gets an empty
  // list but keeps its place, so the index is still the phone's number.
  if (o.stateRepeats.empty()) return out;
  for (const std::string& p : phones) {
    out.push_back(o.repeatVowelsOnly && !train::isVowel(p) ? std::vector<uint8_t>{} : o.stateRepeats);
  }
  return out;
}

// Trains on the utterances that have both a chain and frames, and hands the alignments back in
// corpus order. start, when given, is indexed by corpus utterance too and is filtered along with
// the rest, so that first[k] belongs to us[k].
train::TrainingResult train(const std::vector<train::FeatureMatrix>& frames, const std::vector<train::Chain>& chains,
                            uint32_t states, const TrainerOptions& o, const std::vector<train::Alignment>* start) {
  std::vector<train::TrainingUtterance> us;
  std::vector<train::Alignment> first;
  for (size_t u = 0; u < frames.size(); ++u) {
    if (chains[u].units.empty() || frames[u].frames() == 0) continue;
    us.push_back({&frames[u], chains[u]});
    if (start) first.push_back((*start)[u]);
  }
  train::TrainingOptions t;
  t.states = states;
  t.components = o.components;
  t.passes = o.passes;
  t.threads = std::max(1u, o.threads);
  // A pointer to a local, good for the call below only.
  if (start) t.start = &first;
  train::TrainingResult r = train::trainStates(us, t);
  // Back to corpus order.
  std::vector<train::Alignment> all(frames.size());
  // k counts the utterances that passed the filter above, so both loops must test the same
  // condition. If utterance 1 of 0, 1 and 2 has no frames, trained alignments 0 and 1 go to places
  // 0 and 2, and place 1 keeps a default one.
  for (size_t u = 0, k = 0; u < frames.size(); ++u) {
    if (chains[u].units.empty() || frames[u].frames() == 0) continue;
    all[u] = std::move(r.alignments[k++]);
  }
  r.alignments = std::move(all);
  return r;
}

// Reports the utterances a front-end pass has done.
std::function<void(size_t)> counter(const TrainerOptions& o, int pass) {
  // An empty function tells extractRecords not to report. The one returned below refers to o, so
  // it must not outlive the options.
  if (!o.progress) return {};
  return [&o, pass](size_t n) { say(o, "front end pass " + std::to_string(pass) + ": " + std::to_string(n) + " utterances"); };
}

std::string costs(const train::TrainingResult& r) {
  std::string s;
  // Cuts rather than rounds to two decimals, then keeps six characters: 61.238 becomes 6123, then
  // 61.23, and is printed as 61.230.
  for (double c : r.costPerFrame) s += " " + std::to_string(int(c * 100) / 100.0).substr(0, 6);
  return s;
}

// Every phone state estimated again with `components` components, on the
// frames the alignments give it: small models of the whole of each state,
// where its heaviest components alone would leave out the rest of its frames.
std::vector<train::Gmm> smallPhoneStates(const std::vector<train::FeatureMatrix>& features,
                                         const std::vector<train::Alignment>& alignments, uint32_t states,
                                         size_t components) {
  std::vector<train::FrameSet> frames(states);
  for (size_t u = 0; u < features.size(); ++u) {
    const train::Alignment& a = alignments[u];
    if (!a.ok) continue;
    // Entry i of the alignment is the state of frame i. The frame sets point into features, which
    // must stay in place until the models are grown.
    for (size_t i = 0; i < a.states.size(); ++i) frames[a.states[i]].push_back({&features[u], i});
  }
  std::vector<train::Gmm> out;
  // The silence's states are passed over, so element 0 of the result is the first phone state, not
  // state 0.
  for (uint32_t s = train::kStatesPerUnit; s < states; ++s)
    out.push_back(train::growGmm(frames[s], train::scorerGmmOptions(components)));
  return out;
}

// The contexts of the phone units of a chain: their neighbours inside the
// word (the silence and the pauses between words lie outside every word).
std::vector<train::PhoneContext> chainContexts(const train::Chain& chain) {
  // The label of a default layout, which is also what chainOf uses, since it sets only the repeats
  // there.
  const uint32_t silence = train::PhoneChainLayout{}.silenceLabel;
  std::vector<train::PhoneContext> out(chain.units.size());
  for (size_t k = 0; k < chain.units.size(); ++k) {
    if (chain.units[k].label == silence) continue;
    // In the chain silence, A, B, silence, phone A has nothing on its left and starts the word,
    // while B has A on its left and ends it. The phone of a one-phone word does both.
    const bool before = k > 0 && chain.units[k - 1].label != silence;
    const bool after = k + 1 < chain.units.size() && chain.units[k + 1].label != silence;
    out[k].left = before ? int32_t(chain.units[k - 1].label) : train::PhoneContext::kOutside;
    out[k].right = after ? int32_t(chain.units[k + 1].label) : train::PhoneContext::kOutside;
    out[k].wordStart = !before;
    out[k].wordEnd = !after;
  }
  return out;
}

// A phone state's number among its phone's three (context-independent states).
uint32_t stateOfPhone(uint32_t state) { return (state - train::kStatesPerUnit) % train::kStatesPerUnit; }

// The context-dependent stage: trees grown over the frames the
// context-independent alignments give every phone state in each context,
// chains whose phone states are the trees' leaves, and the leaves trained
// from those alignments mapped onto them.
struct Tied {
  train::ContextTying tying;
  train::TrainingResult trained;
};

Tied tieStates(const std::vector<train::FeatureMatrix>& features, const std::vector<train::Chain>& chains,
               const train::TrainingResult& ci, const train::ModelSet& m, const TrainerOptions& o) {
  const size_t phones = m.phones.size();
  // Indexed by phone, then by the state's place in the phone, then keyed by context.
  std::vector<std::vector<train::ContextFrames>> byContext(phones, std::vector<train::ContextFrames>(train::kStatesPerUnit));
  for (size_t u = 0; u < features.size(); ++u) {
    const train::Alignment& a = ci.alignments[u];
    if (!a.ok) continue;
    const std::vector<train::PhoneContext> contexts = chainContexts(chains[u]);
    for (const train::Segment& seg : a.segments) {
      const train::ChainUnit& unit = chains[u].units[seg.unit];
      // A label past the phones is no phone: its frames grow no tree and its states keep their
      // numbers.
      if (unit.label >= phones) continue;
      // stateOfPhone drops the phone from the state number: with three states a unit, state 10
      // gives (10 - 3) % 3 = 1, the second state of its phone.
      for (size_t t = seg.first; t < seg.end; ++t)
        byContext[unit.label][stateOfPhone(a.states[t])][contexts[seg.unit]].add(features[u].row(t), features[u].dimension());
    }
  }
  Tied out;
  out.tying.questions = train::contextQuestions(m.phones, train::phoneClasses());
  train::ContextTreeOptions t;
  t.maxLeaves = o.treeLeaves;
  t.minFrames = o.leafFrames;
  t.variance = train::kScorerVariance;
  const train::ContextTrees trees = train::growContextTrees(byContext, out.tying.questions, t, train::kStatesPerUnit);
  out.tying.trees = trees.trees;
  // The leaves are numbered after the silence's states, so with three of those, 600 leaves make
  // 603 states in all.
  const uint32_t states = train::kStatesPerUnit + trees.leaves;

  // The chains and the starting alignments with the leaves in place of the phone states.
  std::vector<train::Chain> tied = chains;
  std::vector<train::Alignment> start = ci.alignments;
  for (size_t u = 0; u < tied.size(); ++u) {
    const std::vector<train::PhoneContext> contexts = chainContexts(chains[u]);
    // One row of kStatesPerUnit entries per unit: with three a unit, state 2 of unit 4 is entry
    // 14. Rows of units that are not phones stay 0 and are not read.
    std::vector<uint32_t> leafOf(chains[u].units.size() * train::kStatesPerUnit, 0);
    for (size_t k = 0; k < tied[u].units.size(); ++k) {
      train::ChainUnit& unit = tied[u].units[k];
      if (unit.label >= phones) continue;
      for (uint32_t sp = 0; sp < train::kStatesPerUnit; ++sp)
        leafOf[k * train::kStatesPerUnit + sp] = train::leafOf(*trees.trees[unit.label][sp], contexts[k], out.tying.questions);
      // Each state is mapped by its number and not by its position in the unit, because with
      // repeats a unit can list the same state several times.
      for (uint32_t& state : unit.states) state = leafOf[k * train::kStatesPerUnit + stateOfPhone(state)];
    }
    // The starting alignment needs the same mapping as the chain, or its frames would name states
    // that the tied chain does not contain.
    train::Alignment& a = start[u];
    if (!a.ok) continue;
    for (const train::Segment& seg : a.segments) {
      if (chains[u].units[seg.unit].label >= phones) continue;
      for (size_t t = seg.first; t < seg.end; ++t)
        a.states[t] = leafOf[seg.unit * train::kStatesPerUnit + stateOfPhone(a.states[t])];
    }
  }
  // A copy, so that the leaves can have a component schedule of their own while passes and threads
  // stay as given.
  TrainerOptions leaves = o;
  if (!o.treeComponents.empty()) leaves.components = o.treeComponents;
  out.trained = train(features, tied, states, leaves, &start);
  return out;
}

// Speaker normalisation: each speaker's warp class by how well the
// context-independent models fit its utterances heard with each of the
// four warps (the least alignment cost over all its utterances), the
// features of every utterance at its speaker's warp, and the estimator's
// tables from what it would hear of them under each current warp.
struct Warped {
  // In corpus order, with an entry for the utterances that did not align as well.
  std::vector<train::FeatureMatrix> features;
  fixtures::Warp tables;
  std::array<size_t, kWarpClasses> speakers{};  // per warp set
};

Warped warpSpeakers(const Corpus& corpus, const std::vector<train::Chain>& chains, const train::ModelSet& m,
                    const train::TrainingResult& ci, const TrainerOptions& o) {
  // The same data as the third pass, so that the four hearings differ in nothing but the warp.
  const std::vector<uint8_t> block = frontEndBlock(m.priors, m.projection, m.noiseOption);
  const size_t count = corpus.utterances.size();
  std::array<std::vector<Records>, kWarpClasses> heard;
  std::vector<std::array<double, kWarpClasses>> costs(count);
  // An utterance counts only if it aligns under all four warps. A missing cost would stay 0 in
  // costs and make that warp look like the best one.
  std::vector<bool> aligned(count, true);
  for (size_t s = 0; s < kWarpClasses; ++s) {
    // s is the warp's index, 0 to 3, and warpClassOf turns it into the front end's class. The
    // progress lines number these passes 4 to 7, after the three of trainLanguage.
    heard[s] = extractRecords(corpus, block, kStreamFeatures | kStreamWarpInput, o.threads, counter(o, int(4 + s)),
                              uint8_t(warpClassOf(s)));
    std::vector<train::FeatureMatrix> features;
    for (const Records& r : heard[s]) features.push_back(byteRows(r, o.featureLength));
    std::vector<train::TrainingUtterance> us;
    std::vector<size_t> of;
    for (size_t u = 0; u < count; ++u) {
      if (chains[u].units.empty() || features[u].frames() == 0 || !ci.alignments[u].ok) {
        aligned[u] = false;
        continue;
      }
      us.push_back({&features[u], chains[u]});
      // Remembers which corpus utterance each alignment belongs to, as us skips some.
      of.push_back(u);
    }
    const std::vector<train::Alignment> a = train::alignUtterances(us, ci.states, o.threads);
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].ok) costs[of[i]][s] = a[i].cost;
      else aligned[of[i]] = false;
    }
  }
  std::map<std::string, std::array<double, kWarpClasses>> bySpeaker;
  // Each speaker's four totals cover the same utterances, so they can be compared directly without
  // dividing by the number of frames.
  for (size_t u = 0; u < count; ++u) {
    if (!aligned[u]) continue;
    auto& total = bySpeaker[speakerOf(corpus.utterances[u])];
    for (size_t s = 0; s < kWarpClasses; ++s) total[s] += costs[u][s];
  }
  Warped out;
  std::map<std::string, uint8_t> setOf;
  for (const auto& [speaker, total] : bySpeaker) {
    // Totals of 910, 900, 905 and 930 choose index 1, which is class 2. On a tie the lower index
    // wins, since min_element returns the first least value.
    const size_t best = size_t(std::min_element(total.begin(), total.end()) - total.begin());
    setOf[speaker] = uint8_t(best);
    ++out.speakers[best];
  }
  std::array<std::vector<WarpFrame>, kWarpClasses> frames;
  for (size_t u = 0; u < count; ++u) {
    const auto it = setOf.find(speakerOf(corpus.utterances[u]));
    // An utterance that did not align is taken at index 0, whatever its speaker's warp, and still
    // adds its features so that the vector keeps corpus order.
    const uint8_t set = aligned[u] && it != setOf.end() ? it->second : 0;
    out.features.push_back(byteRows(heard[set][u], o.featureLength));
    if (!aligned[u]) continue;
    // The utterance's frames go in as heard under each of the four warps, all labelled with the
    // one warp chosen for the speaker: the estimator must find that answer from any current warp.
    for (size_t s = 0; s < kWarpClasses; ++s) {
      for (size_t t = 0; t < heard[s][u].count(); ++t) {
        const WarpInput in = warpInput(heard[s][u], t);
        if (in.snr <= 0) continue;  // the estimator scores only these
        WarpFrame f;
        // Leaves out cepstra[0] and copies entries 1 to kWarpDimension.
        std::copy(in.cepstra + 1, in.cepstra + 1 + kWarpDimension, f.cepstra);
        f.speakerSet = set;
        frames[s].push_back(f);
      }
    }
  }
  out.tables = trainWarpTables(frames, o.warpTables);
  return out;
}

}  // namespace

std::string speakerOf(const CorpusUtterance& u) {
  // An utterance with altered pitch or warp no longer sounds like its voice, so it counts as a
  // speaker of its own: voice v1 in a.wav becomes "v1 / a.wav". The others of a voice share one
  // warp.
  const bool own = u.augmentation.find("pitch ") != std::string::npos || u.augmentation.find("warp ") != std::string::npos;
  return own ? u.voice + " / " + u.wav : u.voice;
}

std::vector<Records> extractRecords(const Corpus& corpus, const std::vector<uint8_t>& block, uint32_t streamMask,
                                    unsigned threads, const std::function<void(size_t)>& progress, uint8_t warp) {
  // Sized before the threads start: each worker writes only the places it draws from next, so no
  // lock is needed and the order is the corpus's whichever thread finishes first.
  std::vector<Records> out(corpus.utterances.size());
  std::atomic<size_t> next{0}, done{0};
  std::mutex reporting;
  std::string failure;
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      // Each thread has a front end of its own. It is built inside the try because an exception
      // that left a thread's function would end the program.
      FrontEndRun fe(block, streamMask, warp);
      for (size_t u; !failed && (u = next++) < out.size();) {
        // A file that cannot be read leaves its place as it was created, and the run goes on.
        const wav::ReadResult w = wav::readFile(corpus.utterances[u].wav);
        // Presented as qolm-decode presents a file: between a lead-in and a
        // tail of its own background.
        if (w.ok) out[u] = fe.run(decode::withLeadInAndTail(w.samples, decode::kTraining));
        // The increment gives each finished utterance a different number, so every multiple of
        // 1000 is reported once; the lock keeps two reports from running at the same time.
        const size_t n = ++done;
        if (progress && n % 1000 == 0) {
          const std::lock_guard<std::mutex> lock(reporting);
          progress(n);
        }
      }
    } catch (const std::exception& e) {
      // exchange lets only the first failing thread write the message, which is read after all
      // have joined. The flag also stops the other workers before their next utterance.
      if (!failed.exchange(true)) failure = e.what();
    }
  };
  startFramework();
  std::vector<std::thread> pool;
  // The calling thread works too, so four threads start three here, and a count of 0 or 1 runs
  // everything on the caller.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) throw std::runtime_error(failure);
  return out;
}

std::vector<Records> extractRecordsCarriedOver(const Corpus& corpus, const std::vector<uint8_t>& block,
                                               uint32_t streamMask, uint8_t warp) {
  startFramework();
  FrontEndRun fe(block, streamMask, warp);
  // Each result now depends on the utterances before it, hence one front end, no threads and
  // strict corpus order.
  fe.carryOver(true);
  std::vector<Records> out(corpus.utterances.size());
  for (size_t u = 0; u < out.size(); ++u) {
    const wav::ReadResult w = wav::readFile(corpus.utterances[u].wav);
    if (w.ok) out[u] = fe.run(decode::withLeadInAndTail(w.samples, decode::kTraining));
  }
  return out;
}

TrainedLanguage trainLanguage(const Corpus& corpus, const TrainerOptions& o) {
  TrainedLanguage out;
  out.provenance = {o.name, corpus.espeakVersion, o.seed};
  const std::vector<Transcribed> t = transcribe(corpus);
  out.vocabulary = dictionary(corpus, t, o);
  train::ModelSet& m = out.models;
  // The phones come first: the repeats, the number of states and the chains are all derived from
  // this list.
  m.phones = phonesUsed(t, out.vocabulary);
  m.featureLength = uint32_t(o.featureLength);
  m.frameShift = kFrameShift;
  m.noiseOption = o.noiseOption;
  m.stateRepeats = stateRepeats(m.phones, o);
  // One unit more than there are phones, for the silence: with three states a unit, 40 phones make
  // 123 states.
  const uint32_t states = train::kStatesPerUnit * uint32_t(m.phones.size() + 1);
  std::vector<train::Chain> chains;
  for (size_t u = 0; u < t.size(); ++u) chains.push_back(chainOf(corpus.utterances[u], t[u], out.vocabulary, m));
  say(o, std::to_string(corpus.utterances.size()) + " utterances, " + std::to_string(m.phones.size()) + " phones");

  // 1: the priors from the dynamic features.
  std::vector<train::FeatureMatrix> dynamic;
  for (const Records& r : extractRecords(corpus, frontEndBlock({}, {}, m.noiseOption), kStreamDynamic, o.threads, counter(o, 1)))
    dynamic.push_back(int16Rows(r, kDynamicFeatures));
  train::FrameSet all;
  for (const auto& f : dynamic) {
    // Every second frame is enough for the estimate and halves the set. The entries point into
    // dynamic, which is complete by now and no longer moves its matrices.
    for (size_t i = 0; i < f.frames(); i += 2) all.push_back({&f, i});
  }
  if (all.empty()) throw std::runtime_error("the front end gave no frames");
  const train::NormalisationPriors priors = train::estimatePriors(all);
  m.priors = asChunk(priors);
  // Not before the priors are estimated, because all points into these matrices; afterwards only
  // its size is used.
  dynamic.clear();
  say(o, "priors from " + std::to_string(all.size()) + " frames");

  // 2: states on the normalised bytes, their classes for the projection.
  std::vector<train::FeatureMatrix> normalised;
  for (const Records& r : extractRecords(corpus, frontEndBlock(m.priors, {}, m.noiseOption), kStreamNormalised, o.threads, counter(o, 2)))
    normalised.push_back(byteRows(r, kDynamicFeatures));
  TrainerOptions first = o;
  // A short schedule is enough, as these models only label frames for the projection and give the
  // third stage its starting alignment.
  first.components = {1, 2};
  first.passes = 2;
  const train::TrainingResult byBytes = train(normalised, chains, states, first, nullptr);
  say(o, "normalised-byte states, cost per frame" + costs(byBytes));
  train::FrameSet frames;
  std::vector<uint32_t> classOf;
  for (size_t u = 0; u < normalised.size(); ++u) {
    const train::Alignment& a = byBytes.alignments[u];
    if (!a.ok) continue;
    for (size_t i = 0; i < a.states.size(); i += 2) {
      // Frame and state are added together, so entry k of classOf is the class of entry k of
      // frames.
      frames.push_back({&normalised[u], i});
      classOf.push_back(a.states[i]);
    }
  }
  // Linear discriminant analysis with the states as classes: it looks for the o.featureLength
  // directions that best separate them.
  const train::Projection lda = train::estimateLda(frames, classOf, o.featureLength);
  const train::QuantisedProjection q = train::quantise(lda, frames, o.clipSigma);
  m.projection = asChunk(q);
  say(o, "projection from " + std::to_string(frames.size()) + " frames, scale " + std::to_string(q.scale));
  normalised.clear();

  // 3: the models on the features the recognizer sees.
  std::vector<train::FeatureMatrix> features;
  for (const Records& r : extractRecords(corpus, frontEndBlock(m.priors, m.projection, m.noiseOption), kStreamFeatures, o.threads, counter(o, 3)))
    features.push_back(byteRows(r, o.featureLength));
  // The alignments name frames and states, not feature values, so those found on the normalised
  // bytes can start the training on the projected features.
  train::TrainingResult ci = train(features, chains, states, o, &byBytes.alignments);
  say(o, "models, cost per frame" + costs(ci));
  if (o.warp) {
    Warped w = warpSpeakers(corpus, chains, m, ci, o);
    say(o, "speakers by warp class 1, 2, 4, 8: " + std::to_string(w.speakers[0]) + ", " + std::to_string(w.speakers[1]) +
               ", " + std::to_string(w.speakers[2]) + ", " + std::to_string(w.speakers[3]));
    // Replaces the unwarped features for good, so the reference, the tied states and the garbage
    // model below are all estimated at the speakers' warps.
    features = std::move(w.features);
    m.warp = std::move(w.tables);
    // ci is both the start and the target; it is assigned only after train has returned, so the
    // old alignments last as long as they are read.
    ci = train(features, chains, states, o, &ci.alignments);
    say(o, "models at the speakers' warps, cost per frame" + costs(ci));
  }
  // A state without components has no model to score with, so the training stops here and names
  // it.
  for (uint32_t s = 0; s < states; ++s) {
    if (ci.states[s].components.empty()) throw std::runtime_error("no frame reached state " + std::to_string(s));
  }
  // The reference and the loop's own states are made of the
  // context-independent phone states.
  std::vector<train::Gmm> small;
  if (o.referencePhoneComponents) small = smallPhoneStates(features, ci.alignments, states, o.referencePhoneComponents);
  if (o.loopComponents) {
    // With equal component counts the reference's models are the same ones, and are copied instead
    // of grown again.
    m.loopStates = o.loopComponents == o.referencePhoneComponents
                       ? small
                       : smallPhoneStates(features, ci.alignments, states, o.loopComponents);
  }
  std::optional<Tied> tied;
  if (o.treeLeaves) {
    tied = tieStates(features, chains, ci, m, o);
    say(o, std::to_string(tied->trained.states.size() - train::kStatesPerUnit) + " tied states, cost per frame" +
               costs(tied->trained));
    for (size_t s = 0; s < tied->trained.states.size(); ++s) {
      if (tied->trained.states[s].components.empty())
        throw std::runtime_error("no frame reached tied state " + std::to_string(s));
    }
    m.tying = tied->tying;
  }
  // The silence keeps the lowest state numbers in both cases, so the test for speech below holds
  // with and without trees.
  const train::TrainingResult& final = tied ? tied->trained : ci;
  m.states = final.states;
  train::FrameSet speech;
  for (size_t u = 0; u < features.size(); ++u) {
    const train::Alignment& a = final.alignments[u];
    if (!a.ok) {
      ++out.leftOut;
      continue;
    }
    ++out.utterances;
    // Every third frame, and only those outside the silence, so that the garbage model describes
    // speech.
    for (size_t i = 0; i < a.states.size(); i += 3) {
      if (a.states[i] >= train::kStatesPerUnit) speech.push_back({&features[u], i});
    }
  }
  m.garbage = train::estimateGarbageModel(speech, o.garbageComponents);
  // A bonus lowers every component's weight byte: on the reference it moves
  // every confidence, and so where the rejection threshold falls; on the
  // garbage state it makes the garbage loop win more often.
  if (o.referencePhoneComponents) {
    m.reference = train::bestOfStates(small, o.referencePhoneComponents);
  } else if (o.referenceBonus) {
    // Copied before the garbage model gets its own bonus below, so the two bonuses do not add up.
    // The test is for presence: a bonus of 0 also makes a separate reference.
    m.reference = m.garbage;
  }
  if (m.reference && o.referenceBonus) {
    // The bonus is in scorer units, and dividing by kUnitsPerNat makes it a natural logarithm: a
    // bonus of kUnitsPerNat multiplies each weight by e, about 2.718. The weights then no longer
    // sum to 1, which is what shifts the score.
    for (train::Gaussian& g : m.reference->components) g.weight *= std::exp(*o.referenceBonus / train::kUnitsPerNat);
  }
  for (train::Gaussian& g : m.garbage.components) g.weight *= std::exp(o.garbageBonus / train::kUnitsPerNat);
  m.wordPenalty = o.wordPenalty;
  m.loopEntryCost = o.loopEntryCost;
  m.phoneLoop = o.phoneLoop;
  m.loopRepeats = o.loopRepeats;
  m.referenceLead = o.referenceLead;
  say(o, "garbage model from " + std::to_string(speech.size()) + " frames");
  // Comes last, as it reads the finished model set: whatever is set in m after this line would not
  // reach the block.
  out.block = fixtures::writeLangData(train::assembleLanguageData(m, out.vocabulary, out.provenance));
  return out;
}

}  // namespace trainer
