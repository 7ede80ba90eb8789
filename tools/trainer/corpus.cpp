/*
 * Reads manifests of tab-separated lines into utterances and joins several of them into one
 * corpus. readCorpus sorts each line into header, column names or data, and uses splitAt both for
 * the fields and for the words of the transcript. A malformed line or a version conflict ends the
 * work with an exception, so no partial corpus is returned.
 */
#include "tools/trainer/corpus.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trainer {
namespace {

// getline gives no field after a final separator, so that one is added by hand: "a,b," split at
// commas gives "a", "b" and "". An empty line gives no fields.
std::vector<std::string> splitAt(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// "eSpeak NG text-to-speech: 1.51" -> "1.51".
std::string versionOf(const std::string& header) {
  const size_t colon = header.rfind(": ");
  return colon == std::string::npos ? header : header.substr(colon + 2);
}

}  // namespace

Corpus readCorpus(const std::string& directory) {
  const std::string path = directory + "/manifest.tsv";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Corpus c;
  std::string line;
  bool columns = false;
  // Skipped lines count too, so the number in an error message is the line's place in the file.
  for (size_t number = 1; std::getline(in, line); ++number) {
    // Without this, a file with CRLF line ends would leave the carriage return in the last field,
    // the phonemes.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (line.rfind("# espeak-ng: ", 0) == 0) c.espeakVersion = versionOf(line);
      continue;
    }
    if (!columns) {  // the column names
      columns = true;
      continue;
    }
    const std::vector<std::string> f = splitAt(line, '\t');
    if (f.size() != 10) throw std::runtime_error(path + ":" + std::to_string(number) + ": not ten fields");
    CorpusUtterance u;
    u.wav = directory + "/" + f[0];
    // Repeated spaces give empty fields, which are not words.
    for (const std::string& w : splitAt(f[1], ' ')) {
      if (!w.empty()) u.words.push_back(w);
    }
    u.voice = f[2] + "+" + f[3];
    u.augmentation = f[8];
    u.phonemes = f[9];
    c.utterances.push_back(std::move(u));
  }
  return c;
}

// The utterances keep the order of the parts, and duplicates stay.
Corpus mergeCorpora(const std::vector<Corpus>& parts) {
  Corpus all;
  for (const Corpus& p : parts) {
    // Recordings of people name no espeak-ng version.
    if (!all.espeakVersion.empty() && !p.espeakVersion.empty() && p.espeakVersion != all.espeakVersion)
      throw std::runtime_error("the sets were spoken by different espeak-ng versions");
    if (!p.espeakVersion.empty()) all.espeakVersion = p.espeakVersion;
    all.utterances.insert(all.utterances.end(), p.utterances.begin(), p.utterances.end());
  }
  return all;
}

}  // namespace trainer
