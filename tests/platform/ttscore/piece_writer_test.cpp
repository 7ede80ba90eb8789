#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/ttscore/piece_writer.h"

namespace {

// The glue's end of the protocol, with small buffers.
struct Glue {
  std::vector<int16_t> pcm = std::vector<int16_t>(10);
  std::vector<TtsegOutMarker> markers = std::vector<TtsegOutMarker>(2);
  struct Piece {
    uint32_t last;
    std::vector<int16_t> pcm;
    std::vector<TtsegOutMarker> markers;
  };
  std::vector<Piece> pieces;
  int requests = 0;
  QxResult answer = 0;

  static QxResult out(void* user, uint32_t last, int16_t** pcm, uint32_t* n, TtsegOutMarker** m, uint32_t* k) {
    auto* g = static_cast<Glue*>(user);
    if (*n == 0 && *k == 0) {
      ++g->requests;
    } else {
      EXPECT_EQ(*pcm, g->pcm.data());
      EXPECT_LE(*n, g->pcm.size());
      EXPECT_LE(*k, g->markers.size());
      g->pieces.push_back({last, std::vector<int16_t>(*pcm, *pcm + *n), std::vector<TtsegOutMarker>(*m, *m + *k)});
    }
    *pcm = g->pcm.data();
    *n = uint32_t(g->pcm.size());
    *m = g->markers.data();
    *k = uint32_t(g->markers.size());
    return g->answer;
  }
};

std::vector<int16_t> ramp(int from, int n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), int16_t(from));
  return v;
}

TEST(PieceWriterTest, FirstAudioAtOnceFullBuffersThenALastPieceWithAudio) {
  Glue g;
  ttscore::PieceWriter w(Glue::out, &g);
  w.addMarker(TtsegOutMarker{1, 0, 0, 0, 0, 0});
  const auto first = ramp(0, 4);
  w.addSamples(first.data(), first.size());
  for (uint32_t at : {12u, 13u, 14u, 15u}) w.addMarker(TtsegOutMarker{at == 12 ? 2u : 4u, 0, 0, at, 0, 0});
  const auto rest = ramp(4, 21);
  w.addSamples(rest.data(), rest.size());
  w.addMarker(TtsegOutMarker{8, 0, 0, 25, 0, 1});
  ASSERT_EQ(w.finish(), 0u);
  EXPECT_EQ(g.requests, 1);
  ASSERT_EQ(g.pieces.size(), 4u);
  // The first audio at once, less one held-back sample, with its marker.
  EXPECT_EQ(g.pieces[0].pcm, ramp(0, 3));
  EXPECT_EQ(g.pieces[0].markers.size(), 1u);
  // A full buffer; a marker's position counts from its piece's start.
  EXPECT_EQ(g.pieces[1].pcm, ramp(3, 10));
  ASSERT_EQ(g.pieces[1].markers.size(), 1u);
  EXPECT_EQ(g.pieces[1].markers[0].outPos, 9u);
  // Three markers where the buffer takes two: the audio stops at the third.
  EXPECT_EQ(g.pieces[2].pcm, ramp(13, 2));
  ASSERT_EQ(g.pieces[2].markers.size(), 2u);
  EXPECT_EQ(g.pieces[2].markers[1].outPos, 1u);
  // The last piece carries audio, and the marker at the sentence's end.
  EXPECT_EQ(g.pieces[3].last, 3u);
  EXPECT_EQ(g.pieces[3].pcm, ramp(15, 10));
  ASSERT_EQ(g.pieces[3].markers.size(), 2u);
  EXPECT_EQ(g.pieces[3].markers[1].type, 8u);
  EXPECT_EQ(g.pieces[3].markers[1].outPos, 10u);
  for (size_t i = 0; i + 1 < g.pieces.size(); ++i) EXPECT_EQ(g.pieces[i].last, 0u);
}

TEST(PieceWriterTest, MarkersAloneAndAStoppingGlue) {
  Glue g;
  ttscore::PieceWriter alone(Glue::out, &g);
  alone.addMarker(TtsegOutMarker{1, 0, 0, 0, 0, 0});
  ASSERT_EQ(alone.finish(), 0u);
  ASSERT_EQ(g.pieces.size(), 1u);
  EXPECT_TRUE(g.pieces[0].pcm.empty());
  EXPECT_EQ(g.pieces[0].last, 3u);

  g.pieces.clear();
  g.answer = 0xFFFC9BF2;
  ttscore::PieceWriter stopped(Glue::out, &g);
  const auto audio = ramp(0, 50);
  stopped.addSamples(audio.data(), audio.size());
  stopped.addSamples(audio.data(), audio.size());
  EXPECT_EQ(stopped.finish(), 0xFFFC9BF2u);
  EXPECT_EQ(g.pieces.size(), 0u);  // the buffer request itself was answered "stop"
  EXPECT_EQ(stopped.status(), 0xFFFC9BF2u);
}

}  // namespace
