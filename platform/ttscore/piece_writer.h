#pragma once
// A voice font's side of the output protocol: audio and markers of one
// sentence go to the glue in pieces, written only into the buffers the glue
// hands out and within their capacities. The first call asks for buffers
// (both counts 0); every piece hands back the next pair. The first audio of
// a sentence goes out as soon as it is there, the rest in full buffers; one
// sample is always held back, so that the last piece (flagged 3) carries
// audio. A marker goes with the piece that holds its sample, its position
// counted from that piece's start; markers at the sentence's end go with
// the last piece.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sapi/synthesizer/core/core_components.h"

namespace ttscore {

// Room the writer keeps for pending audio: a buffer of the server's size.
inline constexpr size_t kTypicalPiece = 4000;

class PieceWriter {
 public:
  PieceWriter(VfOutVoiceFn out, void* user) : out_(out), user_(user) {
    pending_.reserve(2 * kTypicalPiece);
    pendingMarkers_.reserve(64);
  }

  // A marker at a sample position counted from the sentence's start;
  // markers come in the order of their positions.
  void addMarker(TtsegOutMarker marker);
  // Audio, scaled by the gain (1 leaves it as it is).
  void addSamples(const int16_t* samples, size_t count, float gain = 1.0f);
  // Sends what is left as the sentence's last piece. 0, or the word of the
  // glue that asked to stop.
  QxResult finish();

  // Non-zero once the glue asked to stop (its answer); nothing more is sent.
  QxResult status() const { return status_; }
  // Whether anything (audio or markers) was handed over.
  bool sentAny() const { return sentAny_; }
  uint64_t samples() const { return sent_ + pending_.size(); }

 private:
  bool haveBuffers();
  // Sends the first n pending samples and their markers.
  void send(size_t n, bool last);

  VfOutVoiceFn out_;
  void* user_;
  int16_t* pcm_ = nullptr;
  uint32_t pcmCapacity_ = 0;
  TtsegOutMarker* markers_ = nullptr;
  uint32_t markerCapacity_ = 0;
  std::vector<int16_t> pending_;
  std::vector<TtsegOutMarker> pendingMarkers_;
  uint64_t sent_ = 0;  // samples of the sentence already sent
  bool sentAudio_ = false;
  bool sentAny_ = false;
  QxResult status_ = 0;
};

}  // namespace ttscore
