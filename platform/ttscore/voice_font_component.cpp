// The stand-in voice font over espeak-ng (broker entry vf_GetInterface):
// each sentence goes to espeak-ng as SSML (its words, pauses, rate and pitch
// changes, spelling and emphasis), and the audio comes back at 22050 Hz
// through espeak-ng's callback, to the glue in pieces. A marker carries the
// sample at which espeak-ng reported the word after it (markers before the
// first sound are at the sentence's start); phoneme markers (with the marker
// mode's bit 4) carry the core's phoneme code. Rate and volume are read
// again with every block of audio, so changes made while a sentence is
// spoken are heard at once (volume) or from the next clause (rate). The
// voice is the component's ESPEAKVOICE tag, else the language's default.
#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/espeak/espeak_session.h"
#include "platform/ttscore/core_instance.h"
#include "platform/ttscore/core_message.h"
#include "platform/ttscore/espeak_voice.h"
#include "platform/ttscore/phoneme_codes.h"
#include "platform/ttscore/piece_writer.h"
#include "platform/ttscore/sentence_plan.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/core/core_components.h"

namespace {

using namespace ttscore;

constexpr uint32_t kMarkerModePhonemes = 4;

struct VoiceFont {
  static constexpr uint32_t kMark = 0x56464553;  // "VFES"
  uint32_t mark = kMark;
  VfCallbacks callbacks{};
  void* user = nullptr;
  ParamContainer* params = nullptr;
  std::string voice;
};


// What happens where espeak-ng reaches a word: a marker of the sentence
// goes out, or the text's volume changes. `at` is the word's place in the
// SSML as espeak-ng counts it (characters, the first one 1).
struct Anchor {
  size_t at;
  bool volume;     // a volume change of the text, else a marker
  uint32_t value;  // the volume, or the marker's index
};

// The sentence being synthesised (one at a time: under the session).
struct Synthesis {
  VoiceFont* font = nullptr;
  PieceWriter* writer = nullptr;
  const TtsegOutMarker* markers = nullptr;
  std::vector<Anchor> anchors;
  size_t nextAnchor = 0;
  uint32_t markerMode = 0;
  long paramVolume = 80;
  long rate = 50;
  uint32_t textVolume = 100;
  float gain() const { return float(paramVolume) / 80.0f * float(textVolume) / 100.0f; }
  // The anchors up to a word espeak-ng reached (all of them at the end).
  void reach(size_t at, uint32_t sample) {
    for (; nextAnchor < anchors.size() && anchors[nextAnchor].at <= at; ++nextAnchor) {
      const Anchor& a = anchors[nextAnchor];
      if (a.volume) {
        textVolume = a.value;
      } else {
        TtsegOutMarker m = markers[a.value];
        m.outPos = sample;
        writer->addMarker(m);
      }
    }
  }
};

// The engine scale's rate (1..100, 50 normal) in words per minute.
int wordsPerMinute(long rate) {
  if (rate < 1) rate = 1;
  if (rate > 100) rate = 100;
  return int(std::lround(175.0 * std::exp2((double(rate) - 50.0) / 50.0)));
}

// SSML as it grows, counting its characters as espeak-ng counts them.
struct Ssml {
  std::string text;
  size_t characters = 0;
  void add(std::string_view s) {
    text.append(s);
    for (char c : s) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  void add(char c) { add(std::string_view(&c, 1)); }
};

// Text of the core's character set (code page 1252) as UTF-8, with what
// SSML reserves written as entities.
void appendText(Ssml& out, std::string_view text) {
  static constexpr char16_t k1252[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                         0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                         0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '&') {
      out.add("&amp;");
    } else if (b == '<') {
      out.add("&lt;");
    } else if (b == '>') {
      out.add("&gt;");
    } else if (b < 0x80) {
      out.add(char(b));
    } else {
      const char16_t u = b < 0xA0 ? k1252[b - 0x80] : char16_t(b);
      char utf8[3];
      size_t n = 0;
      if (u < 0x800) {
        utf8[n++] = char(0xC0 | (u >> 6));
      } else {
        utf8[n++] = char(0xE0 | (u >> 12));
        utf8[n++] = char(0x80 | ((u >> 6) & 0x3F));
      }
      utf8[n++] = char(0x80 | (u & 0x3F));
      out.add(std::string_view(utf8, n));
    }
  }
}

std::string percent(double factor) { return std::to_string(int(std::lround(factor * 100.0))) + "%"; }

// The SSML of a plan. Markers and volume changes wait for espeak-ng to
// reach the word after them; those before the first sound go to the writer
// at the sentence's start.
std::string ssmlOf(const Plan& plan, Synthesis& s, const TtsegOutMarker* markers) {
  Ssml out;
  out.text.reserve(64 + 2 * plan.items.size() * 8);
  bool sounded = false, spelling = false, prosodyOpen = false, emphasis = false;
  Prosody prosody;
  std::vector<Anchor> waiting;
  for (const PlanItem& item : plan.items) {
    switch (item.kind) {
      case PlanItem::kMarker:
        if (sounded) {
          waiting.push_back(Anchor{0, false, item.marker});
        } else {
          TtsegOutMarker m = markers[item.marker];
          m.outPos = 0;
          s.writer->addMarker(m);
        }
        break;
      case PlanItem::kWord:
        if (emphasis) out.add("<emphasis>");
        for (Anchor& a : waiting) {
          a.at = out.characters + 1;
          s.anchors.push_back(a);
        }
        waiting.clear();
        appendText(out, item.word);
        if (emphasis) out.add("</emphasis>");
        out.add(' ');
        emphasis = false;
        sounded = true;
        break;
      case PlanItem::kPause:
        out.add("<break time=\"" + std::to_string(item.pause) + "ms\"/>");
        sounded = true;
        break;
      case PlanItem::kProsody:
        if (item.prosody.volume != prosody.volume) {
          if (sounded) {
            waiting.push_back(Anchor{0, true, item.prosody.volume});
          } else {
            s.textVolume = item.prosody.volume;
          }
        }
        if (item.prosody.rate != prosody.rate || item.prosody.pitch != prosody.pitch) {
          if (spelling) out.add("</say-as>");
          if (prosodyOpen) out.add("</prosody>");
          prosodyOpen = item.prosody.rate != 50 || item.prosody.pitch != 50;
          if (prosodyOpen) {
            out.add("<prosody rate=\"" + percent(std::exp2((double(item.prosody.rate) - 50.0) / 50.0)) +
                    "\" pitch=\"" + percent(double(item.prosody.pitch) / 50.0) + "\">");
          }
          if (spelling) out.add("<say-as interpret-as=\"characters\">");
        }
        prosody = item.prosody;
        break;
      case PlanItem::kSpell:
        if (item.spelling != spelling) out.add(item.spelling ? "<say-as interpret-as=\"characters\">" : "</say-as>");
        spelling = item.spelling;
        break;
      case PlanItem::kEmphasis:
        emphasis = true;
        break;
    }
  }
  for (Anchor& a : waiting) {
    a.at = ~size_t(0);
    s.anchors.push_back(a);
  }
  if (spelling) out.add("</say-as>");
  if (prosodyOpen) out.add("</prosody>");
  return std::move(out.text);
}

// The session's sink for one sentence's synthesis: `context` is its Synthesis.
int onAudio(void* context, short* wav, int count, espeak_EVENT* events) {
  auto* s = static_cast<Synthesis*>(context);
  if (!s) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    const uint32_t at = e->sample > 0 ? uint32_t(e->sample) : 0;
    if (e->type == espeakEVENT_WORD) {
      s->reach(e->text_position > 0 ? size_t(e->text_position) : 0, at);
    } else if (e->type == espeakEVENT_PHONEME && (s->markerMode & kMarkerModePhonemes)) {
      char name[9] = {};
      std::memcpy(name, e->id.string, 8);
      s->writer->addMarker(TtsegOutMarker{kTtsegMarkerPhoneme, 0, 0, at, 0, phonemeCode(name)});
    }
  }
  // The parameters may change while the sentence is spoken.
  s->paramVolume = paramNumber(s->font->params, "volume", 80);
  const long rate = paramNumber(s->font->params, "rate", 50);
  if (rate != s->rate) {
    s->rate = rate;
    espeak_SetParameter(espeakRATE, wordsPerMinute(rate), 0);
  }
  if (wav && count > 0) s->writer->addSamples(wav, size_t(count), s->gain());
  return s->writer->status() != 0 ? 1 : 0;
}

QxResult objOpen(SafeHandle, ResourceHandle resource, const VfCallbacks* callbacks, void* user, void** instance) {
  if (!callbacks || !callbacks->OutVoice || !instance) return kCoreBadArgument;
  ResourceRecord* record = nullptr;
  if (InitRsrcFunction(resource, &record) != 0) return kCoreBadArgument;
  ParamContainer* params = callbacks->params ? callbacks->params : static_cast<ParamContainer*>(record->paramContainer);
  // espeak-ng speaks at 22050 Hz only.
  if (paramNumber(params, "frequency", 22) != 22) return kCoreUnavailable;
  const std::string voice = espeakVoiceOf(record, params);
  {
    espeak::Session session;
    if (!session.ready() || session.sampleRate() != 22050 || !selectVoice(voice)) return kCoreUnavailable;
  }
  auto* v = new (std::nothrow) VoiceFont;
  if (!v) return kCoreNoMemory;
  v->callbacks = *callbacks;
  v->user = user;
  v->params = params;
  v->voice = voice;
  *instance = v;
  return 0;
}


QxResult nothing(void* instance) { return instanceOf<VoiceFont>(instance) ? 0 : kCoreBadArgument; }
QxResult reset(void* instance, uint32_t) { return nothing(instance); }
QxResult setParams(void* instance, ParamContainer*) { return nothing(instance); }

QxResult synthesize(void* instance, MessageObject* message) {
  VoiceFont* v = instanceOf<VoiceFont>(instance);
  if (!v || !message) return kCoreBadArgument;
  try {
    uint32_t count = 0;
    const TtsegOutMarker* markers = sentenceMarkers(message, &count);
    const Plan plan = planSentence(sentenceText(message), markers, count);
    PieceWriter writer(v->callbacks.OutVoice, v->user);
    Synthesis s;
    s.font = v;
    s.writer = &writer;
    s.markers = markers;
    s.markerMode = uint32_t(paramNumber(v->params, "markermode", 0xFFF9));
    s.paramVolume = paramNumber(v->params, "volume", 80);
    s.rate = paramNumber(v->params, "rate", 50);
    const std::string ssml = ssmlOf(plan, s, markers);
    if (!plan.sounds) {
      // Nothing to say; the markers still go to the glue.
      writer.finish();
      return writer.status() != 0 ? writer.status() : kCoreEmptySentence;
    }
    espeak::Session session;
    if (!session.ready() || !selectVoice(v->voice)) return kCoreUnavailable;
    session.setSink(onAudio, &s);
    espeak_SetParameter(espeakRATE, wordsPerMinute(s.rate), 0);
    espeak_SetParameter(espeakPITCH, int(paramNumber(v->params, "pitch", 50)), 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    const espeak_ERROR e = espeak_Synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8 | espeakSSML | espeakENDPAUSE, nullptr, nullptr);
    if (writer.status() != 0) return writer.status();
    if (e != EE_OK) return kCoreFailed;
    // What espeak-ng did not reach (the words after the last it reported)
    // goes out at the sentence's end.
    s.reach(~size_t(0), uint32_t(writer.samples()));
    return writer.finish();
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
}

VfInterface makeTable() {
  VfInterface t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance<VoiceFont>;
  t.Reinit = nothing;
  t.Synthesize = synthesize;
  t.Reset = reset;
  t.ApplyParams = nothing;
  t.SetParams = setParams;
  return t;
}

const VfInterface kTable = makeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) QxResult vf_GetInterface(uint32_t, void** table) {
  if (!table) return kCoreBadArgument;
  *table = const_cast<VfInterface*>(&kTable);
  return 0;
}
