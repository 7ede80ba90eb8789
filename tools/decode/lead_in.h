#pragma once
// How a file's samples are presented to the front end, the same for
// recognition (qolm-decode, and qolm-recognize before it streams a WAV file
// to the recognizer server) and for training (the trainer's front-end
// runs): between a lead-in and a tail of the file's own background.
//
// The front end takes its first frames as the noise estimate, and its
// end-pointer needs a stretch of background before speech begins and after
// it ends; the contexts open and close with a silence unit. A file cut
// tight (speech from its first sample) has none of that. So:
//
// - digital silence (samples of 0) at either end of the file is left out:
//   it is padding, no background, and a background that follows it would
//   look to the noise estimate like a sound rising from nothing;
// - the background is the quietest stretch of what remains (kBackgroundSamples,
//   the least energy); a file whose quietest stretch is all but digital
//   silence (a mean square below kSilentPower), or is not at least
//   kBackgroundMargin quieter than its loudest stretch (a file of speech
//   alone, whose quietest stretch is speech too), gets digital silence;
// - the lead-in (kLeadInSamples) is that stretch repeated, forwards and
//   backwards in turn, so that no repetition jumps, ending as the stretch
//   begins; the tail is the stretch again, beginning as it begins.
//
// Recognition and training differ in two things (Presentation):
// - an end of a file padded with digital silence (at least
//   kBackgroundSamples of it) keeps digital silence there: that silence is
//   the background it was given at that end, and the quietest stretch of
//   the speech cut out of a padded file is still speech (the faint end of a
//   fricative, heard as the background, lets the free loop of speech
//   sounds beat the words). An end that is not padded gets the file's
//   background, so that a file which begins with its background and ends
//   with padding (a recording stopped late) is not led in by digital
//   silence its background would rise from. Likewise, a file cut into its
//   speech (its first stretch kCutMargin louder than its quietest) whose
//   quietest stretch is all but silent (kQuietMargin under its loudest)
//   gets digital silence at both ends: that stretch is the faint end of a
//   sound rather than a background, as in a padded file (a recording cut
//   tight at both ends; measured: docs/accuracy.md). The
//   trainer gives every utterance its quietest stretch, so that the silence
//   models know the backgrounds of recordings padded for training as well
//   as those of tight ones (measured: docs/training.md);
// - the recognizer hears only the lead-in's last frames (the end-pointer's
//   jump-back), but every frame of the tail, and a long tail of a
//   background the silence models do not know lets the free loop of speech
//   sounds beat the words: its tail is only long enough for the speech's
//   last frames to come out of the front end (kTailSamples). The trainer's
//   tail is as long as the lead-in, silence for the silence models.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decode {

inline constexpr size_t kLeadInSamples = 4800;      // 0.3 s at 16 kHz: 25 frames of 12 ms
inline constexpr size_t kBackgroundSamples = 960;   // 60 ms: five frames, what the noise estimate starts from
inline constexpr size_t kTailSamples = kBackgroundSamples;
inline constexpr double kSilentPower = 4.0;         // mean square of a background taken as digital silence
inline constexpr double kBackgroundMargin = 10.0;   // power ratio (10 dB) of the loudest stretch over a background
inline constexpr double kQuietMargin = 1000.0;      // power ratio (30 dB) of the loudest stretch over an all but silent one
inline constexpr double kCutMargin = 2.0;           // power ratio (3 dB) of a file's first stretch over its quietest: cut into speech

struct Presentation {
  size_t tailSamples;        // at most kLeadInSamples
  bool paddingIsBackground;  // an end padded with digital silence gets digital silence
};
inline constexpr Presentation kRecognition{kTailSamples, true};
inline constexpr Presentation kTraining{kLeadInSamples, false};

// The samples with the file's digital silence at both ends left out, between
// the lead-in and the tail. A file of digital silence alone gives the lead-in
// and the tail of digital silence.
std::vector<int16_t> withLeadInAndTail(const std::vector<int16_t>& samples, const Presentation& how = kRecognition);

// Where in the file a position of what withLeadInAndTail gives for it
// falls: the lead-in at the file's first sample, the tail at its end.
size_t filePosition(const std::vector<int16_t>& samples, size_t presented);

}  // namespace decode
