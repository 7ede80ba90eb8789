/*
 * Queues one sentence's audio and markers and hands them to the glue's callback in pieces.
 * haveBuffers gets the first buffers, send fills them and receives the next pair from the same
 * call, and finish drains what is left. A marker must be added before its samples, or they may
 * leave without it. Once status_ is non-zero, nothing more is queued or sent.
 */
#include "platform/ttscore/piece_writer.h"

#include <algorithm>
#include <cstring>

namespace ttscore {

namespace {

// The glue handed out no room at all.
constexpr QxResult kNoBuffers = 0x8E002009;

// Clamped before the cast: 30000 at gain 1.5 is 45000 and becomes 32767.
int16_t scaled(int16_t s, float gain) {
  const float v = float(s) * gain;
  return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

bool PieceWriter::haveBuffers() {
  if (status_ != 0) return false;
  // Room in either buffer is enough, as a piece may carry samples alone or markers alone.
  if ((pcm_ && pcmCapacity_ > 0) || (markers_ && markerCapacity_ > 0)) return true;
  int16_t* pcm = pcm_;
  TtsegOutMarker* markers = markers_;
  uint32_t pcmCount = 0, markerCount = 0;
  status_ = out_(user_, 0, &pcm, &pcmCount, &markers, &markerCount);
  pcm_ = pcm;
  pcmCapacity_ = pcm ? pcmCount : 0;
  markers_ = markers;
  markerCapacity_ = markers ? markerCount : 0;
  if (status_ == 0 && pcmCapacity_ == 0 && markerCapacity_ == 0) status_ = kNoBuffers;
  return status_ == 0;
}

void PieceWriter::send(size_t n, bool last) {
  if (!haveBuffers()) return;
  n = std::min<size_t>({n, pending_.size(), pcmCapacity_});
  // The markers of those samples, as many as the marker buffer takes; the
  // samples after a marker that does not fit wait for the next piece.
  size_t k = 0;
  const bool allSamples = n == pending_.size();
  while (k < pendingMarkers_.size() && (pendingMarkers_[k].outPos < sent_ + n || (last && allSamples))) {
    if (k == markerCapacity_) {
      // With 1000 samples sent, n at 500 and a marker at 1200 that finds no room, n shrinks to
      // 200.
      const uint64_t at = pendingMarkers_[k].outPos > sent_ ? pendingMarkers_[k].outPos - sent_ : 0;
      if (at < n) n = size_t(at);
      break;
    }
    ++k;
  }
  if (n == 0 && k == 0) return;
  // The final flag needs both queues to empty with this piece; otherwise it goes out as an
  // ordinary one and finish() sends another.
  const bool isLast = last && n == pending_.size() && k == pendingMarkers_.size();
  std::memcpy(pcm_, pending_.data(), n * sizeof(int16_t));
  for (size_t i = 0; i < k; ++i) {
    TtsegOutMarker m = pendingMarkers_[i];
    m.outPos = m.outPos > sent_ ? uint32_t(m.outPos - sent_) : 0;
    markers_[i] = m;
  }
  int16_t* pcm = pcm_;
  TtsegOutMarker* markers = markers_;
  uint32_t pcmCount = uint32_t(n), markerCount = uint32_t(k);
  status_ = out_(user_, isLast ? 3 : 0, &pcm, &pcmCount, &markers, &markerCount);
  pcm_ = pcm;
  pcmCapacity_ = pcm ? pcmCount : 0;
  markers_ = markers;
  markerCapacity_ = markers ? markerCount : 0;
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(n));
  pendingMarkers_.erase(pendingMarkers_.begin(), pendingMarkers_.begin() + ptrdiff_t(k));
  sent_ += n;
  sentAudio_ = sentAudio_ || n > 0;
  sentAny_ = true;
}

void PieceWriter::addMarker(TtsegOutMarker marker) {
  if (status_ == 0) pendingMarkers_.push_back(marker);
}

void PieceWriter::addSamples(const int16_t* samples, size_t count, float gain) {
  if (status_ != 0 || count == 0) return;
  const size_t at = pending_.size();
  pending_.insert(pending_.end(), samples, samples + count);
  if (gain != 1.0f) {
    for (size_t i = at; i < pending_.size(); ++i) pending_[i] = scaled(pending_[i], gain);
  }
  if (!haveBuffers()) return;
  // The first audio of the sentence at once, less the sample held back.
  if (!sentAudio_ && pending_.size() >= 2) send(pending_.size() - 1, false);
  // Strictly greater, so a full buffer still leaves at least one sample for the last piece.
  while (status_ == 0 && pcmCapacity_ > 0 && pending_.size() > pcmCapacity_) {
    const size_t before = pending_.size();
    send(pcmCapacity_, false);
    // send() may move no samples when markers lack room; stopping here avoids an endless loop, and
    // the samples stay queued.
    if (pending_.size() == before) break;
  }
}

QxResult PieceWriter::finish() {
  while (status_ == 0 && (!pending_.empty() || !pendingMarkers_.empty())) {
    const size_t before = pending_.size() + pendingMarkers_.size();
    send(pending_.size(), true);
    // Nothing moved, so another pass would not help either.
    if (pending_.size() + pendingMarkers_.size() == before) break;
  }
  return status_;
}

}  // namespace ttscore
