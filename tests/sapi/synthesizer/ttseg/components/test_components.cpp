// Recording core components of the engine-glue tests.
#include "tests/sapi/synthesizer/ttseg/components/test_components.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/ttscore/core_message.h"
#include "platform/ttscore/piece_writer.h"
#include "platform/ttscore/sentence_plan.h"
#include "sapi/synthesizer/core/core_components.h"

namespace ttsegtest {

// An empty prefix matches each event, so it then tells whether the journal holds anything.
bool Journal::hasPrefix(const std::string& prefix) const { return countPrefix(prefix) != 0; }

// Only the start of an event is compared, so the caller decides how much is fixed: "pp.process#"
// counts every process call of every pp instance, while "pp.open#1" would also count "pp.open#12".
size_t Journal::countPrefix(const std::string& prefix) const {
  size_t n = 0;
  for (const std::string& e : events) n += e.rfind(prefix, 0) == 0;
  return n;
}

namespace {

// "pp.param#3 129=511" -> "pp.param 129=511"
std::string withoutSerial(const std::string& e) {
  // Events of components without an instance, such as "dump.message" or "pp.refused", carry no
  // serial and come back unchanged.
  const size_t hash = e.find('#');
  if (hash == std::string::npos) return e;
  const size_t end = e.find(' ', hash);
  // When no space follows the serial, it ends the event: "pp.open#3" becomes "pp.open".
  return e.substr(0, hash) + (end == std::string::npos ? "" : e.substr(end));
}

}  // namespace

// A given detail must match to its end: "pp.reset" with "1" finds "pp.reset#3 1" but not
// "pp.reset#3 10". With an empty detail the name must be followed by a space or the end, so
// "pp.re" does not find "pp.reset#3 1".
bool Journal::has(const std::string& what, const std::string& detail) const {
  for (const std::string& e : events) {
    const std::string plain = withoutSerial(e);
    if (plain == what + (detail.empty() ? "" : " " + detail)) return true;
    if (detail.empty() && plain.rfind(what + " ", 0) == 0) return true;
  }
  return false;
}

std::string Journal::last() const { return events.empty() ? "" : withoutSerial(events.back()); }

// The serial counter is left alone, so an instance opened after a clear never shares a number with
// one that is still open.
void Journal::clear() {
  events.clear();
  lastVfParams = nullptr;
}

// Built on the first call, so a component may write to it whatever the order in which static
// objects are initialised.
Journal& journal() {
  static Journal j;
  return j;
}

}  // namespace ttsegtest

using namespace ttsegtest;

namespace {

// Differs from kRefused, so a test can tell a failed dictionary command from a failed open.
constexpr QxResult kCommandFailed = 0x8F000002u;

// Gives the instance its serial, journals the open and hands ownership to the caller through out,
// until closeInstance deletes it. A component with state of its own passes its derived object as
// made. The detail is appended as it stands, so it must bring its own leading space, unlike the
// detail of note.
Instance* openInstance(const char* kind, void** out, const std::string& detail = "", Instance* made = nullptr) {
  auto* i = made ? made : new Instance(kind, 0);
  i->serial = journal().nextSerial++;
  journal().events.push_back(std::string(kind) + ".open#" + std::to_string(i->serial) + detail);
  *out = i;
  return i;
}

// The pointer must be one that openInstance stored: it stores an Instance pointer even for a
// derived object, which is what makes this cast from void valid.
Instance* as(void* instance) { return static_cast<Instance*>(instance); }

void note(void* instance, const std::string& what, const std::string& detail = "") {
  Instance* i = as(instance);
  journal().events.push_back(i->kind + "." + what + "#" + std::to_string(i->serial) + (detail.empty() ? "" : " " + detail));
}

// The event is written first because it reads the kind and serial from the instance. The virtual
// destructor lets the same function delete a ToneFont.
QxResult closeInstance(void* instance) {
  note(instance, "close");
  delete as(instance);
  return 0;
}

// No instance is made and no serial used up, and the caller's out pointer stays as it was, so
// there is nothing to close afterwards.
QxResult refuse(const char* kind) {
  journal().events.push_back(std::string(kind) + ".refused");
  return kRefused;
}

// --- pre-processor
QxResult ppOpen(ResourceHandle, const PpCallbacks*, void*, void** out) {
  openInstance("pp", out);
  return 0;
}
QxResult ppRefuse(ResourceHandle, const PpCallbacks*, void*, void**) { return refuse("pp"); }
QxResult ppSetParam(void* i, const PpParam* p) {
  note(i, "param", std::to_string(p->id) + "=" + std::to_string(p->value));
  return 0;
}
QxResult ppReinit(void* i) {
  note(i, "reinit");
  return 0;
}
// Ends at once with the code ttseg_GetInputText answers when no text is left, without reading
// input, writing a block or journalling the call.
QxResult ppProcess(void*, MessageObject*, uint16_t*, uint32_t) { return 0x03002003; }
QxResult ppReset(void* i, uint32_t mode) {
  note(i, "reset", std::to_string(mode));
  return 0;
}

// The variants share this table and differ in ObjOpen or, set afterwards, in Process; members not
// named here stay value-initialised.
PpInterface makePp(decltype(PpInterface::ObjOpen) objOpen) {
  PpInterface t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance;
  t.SetParam = ppSetParam;
  t.Reinit = ppReinit;
  t.Process = ppProcess;
  t.Reset = ppReset;
  return t;
}
const PpInterface kPp = makePp(ppOpen);
const PpInterface kPpRefusing = makePp(ppRefuse);

// A pre-processor that names its own document type again and again without
// reading a byte.
QxResult ppRepeat(void* i, MessageObject* m, uint16_t*, uint32_t) {
  // Each call is journalled, so a test can count how often the engine asks before it gives up.
  note(i, "process");
  const TtsegOutMarker sentence{1, 0, 0, 0, 4, 2};
  // The last argument counts elements: four characters without a NUL here, one marker record
  // below. The marker is written only if the text block went in.
  QxResult r = ttscore::writeBlock(m, ttscore::kTextTag, "Text", 4);
  return r != 0 ? r : ttscore::writeBlock(m, ttscore::kMarkerTag, &sentence, 1);
}
const PpInterface kPpRepeating = [] {
  PpInterface t = makePp(ppOpen);
  t.Process = ppRepeat;
  return t;
}();

// A pre-processor that answers a sentence without its markers.
QxResult ppMarkerless(void* i, MessageObject* m, uint16_t*, uint32_t) {
  note(i, "process");
  // The text block is the whole answer; no marker block follows, and the call still reports
  // success.
  return ttscore::writeBlock(m, ttscore::kTextTag, "Hi.", 3);
}
const PpInterface kPpMarkerless = [] {
  PpInterface t = makePp(ppOpen);
  t.Process = ppMarkerless;
  return t;
}();

// --- grapheme-to-phoneme: loads dictionaries except those named "bad...",
// and refuses to unload one it does not hold.
QxResult g2pOpen(SafeHandle, ResourceHandle, void** out) {
  openInstance("g2p", out);
  return 0;
}
QxResult g2pRefuse(SafeHandle, ResourceHandle, void**) { return refuse("g2p"); }
// Loads and unloads are journalled before their outcome is known, so failed ones show up too. The
// held names are a set per instance: loading "names" twice keeps one entry, so the first unload
// succeeds and the second fails.
QxResult g2pCommand(void* i, const G2pCommandRecord* c) {
  // The name is taken by its length, not up to a NUL; a null name counts as empty.
  const std::string name = c->name ? std::string(c->name, c->length) : "";
  auto& held = as(i)->dictionaries;
  switch (c->command) {
    case kG2pCommandLoad:
      note(i, "load", name);
      // Only the beginning counts: "bad" and "badnames" fail, "notbad" loads. A failed load is not
      // held, so unloading it fails as well.
      if (name.rfind("bad", 0) == 0) return kCommandFailed;
      held.insert(name);
      return 0;
    case kG2pCommandUnload:
      note(i, "unload", name);
      return held.erase(name) ? 0 : kCommandFailed;
    // Any other command is journalled as a reset and succeeds; the held dictionaries stay.
    default:
      note(i, "reset");
      return 0;
  }
}

// A speak hands the sentence text on to the voice font; a broad
// transcription writes each word's letters in upper case.
QxResult g2pTranscribeTts(void* i, MessageObject* m) {
  note(i, "tts");
  return ttscore::moveTextForSynthesis(m);
}
QxResult g2pTranscribeBroad(void* i, MessageObject* m) {
  note(i, "broad");
  // Characters that are not letters are dropped, so "don't" gives "DONT", while "42" adds nothing
  // and the callback answers false if the string is still empty. The casts to unsigned char are
  // needed because a negative char is not a valid argument for these functions.
  return ttscore::writeBroadTranscription(m, [](std::string_view word, std::string* phonemes) {
    for (char c : word) {
      if (std::isalpha(static_cast<unsigned char>(c))) *phonemes += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return !phonemes->empty();
  });
}

G2pPlugin makeG2p(decltype(G2pPlugin::ObjOpen) objOpen) {
  G2pPlugin t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance;
  t.Command = g2pCommand;
  t.TranscribeTts = g2pTranscribeTts;
  t.TranscribeBroadQxp = g2pTranscribeBroad;
  return t;
}
const G2pPlugin kG2p = makeG2p(g2pOpen);
const G2pPlugin kG2pRefusing = makeG2p(g2pRefuse);

// --- voice font, with a class of its own
int g_vfClass;
// Each open hands out the address of the same static variable, so nothing is allocated. The tag is
// what vfOpen journals, which shows that the handle made here is the one passed on to the object.
QxResult vfClassOpen(BrokerObject*, HeapHandle, SafeHandle* out) {
  *out = SafeHandle{&g_vfClass, kVfClassTag};
  return 0;
}
// The callbacks are copied, so the caller's structure need not outlive the open; the user pointer
// is only kept and must stay valid for as long as the font speaks.
struct ToneFont : Instance {
  ToneFont(const VfCallbacks& c, void* u) : Instance("vf", 0), callbacks(c), user(u) {}
  VfCallbacks callbacks;
  void* user;
};

QxResult vfOpen(SafeHandle cls, ResourceHandle, const VfCallbacks* callbacks, void* user, void** out) {
  journal().lastVfParams = callbacks->params;
  openInstance("vf", out, " cls=" + std::to_string(cls.tag), new ToneFont(*callbacks, user));
  return 0;
}
QxResult vfRefuse(SafeHandle, ResourceHandle, const VfCallbacks*, void*, void**) { return refuse("vf"); }
QxResult vfReinit(void* i) {
  note(i, "reinit");
  return 0;
}
constexpr QxResult kEmptySentence = 0x8F00280B;

// Appends a tone (or silence) of n samples, in blocks, as a voice font's
// audio arrives.
void tone(ttscore::PieceWriter& w, size_t n, int amplitude, uint64_t* at) {
  // Long tones go out in pieces: 2500 samples become 1000, 1000 and 500. The loop ends early once
  // the writer reports a status other than zero.
  int16_t block[1000];
  for (size_t done = 0; done < n && w.status() == 0;) {
    const size_t k = n - done < 1000 ? n - done : 1000;
    // The phase comes from the position in the sentence, not in the block, so the 440 Hz wave runs
    // on without a jump from one block or letter to the next.
    for (size_t i = 0; i < k; ++i)
      block[i] = amplitude ? int16_t(amplitude * std::sin(double(*at + i) * 2.0 * M_PI * 440.0 / 22050.0)) : 0;
    w.addSamples(block, k);
    done += k;
    *at += k;
  }
}

// Plans the sentence from its text and markers, then turns the plan's items in order into markers,
// tones and silence through one PieceWriter, which passes them to the OutVoice callback.
QxResult vfSynthesize(void* i, MessageObject* m) {
  auto* font = static_cast<ToneFont*>(as(i));
  uint32_t count = 0;
  const TtsegOutMarker* markers = ttscore::sentenceMarkers(m, &count);
  const ttscore::Plan plan = ttscore::planSentence(ttscore::sentenceText(m), markers, count);
  ParamContainer* params = font->callbacks.params;
  // Read once per sentence. The default 0xFFF9 has the bit of value 4 clear, so without the
  // parameter no letter markers are written.
  const long markerMode = ttscore::paramNumber(params, "markermode", 0xFFF9);
  ttscore::PieceWriter w(font->callbacks.OutVoice, font->user);
  // Counts samples from the start of this sentence; ttseg_OutVoice adds those sent before it.
  uint64_t at = 0;
  std::string said;
  for (const ttscore::PlanItem& item : plan.items) {
    if (w.status() != 0) break;
    // Rate and volume are read again for every word, as a voice font that
    // follows live changes does.
    const long rate = ttscore::paramNumber(params, "rate", 50);
    const long volume = ttscore::paramNumber(params, "volume", 80);
    if (item.kind == ttscore::PlanItem::kMarker) {
      // A copy, so the marker in the message keeps its own position while the one sent gets the
      // current sample count.
      TtsegOutMarker mk = markers[item.marker];
      mk.outPos = uint32_t(at);
      w.addMarker(mk);
    } else if (item.kind == ttscore::PlanItem::kWord) {
      said.append(said.empty() ? "" : " ").append(item.word);
      // Rate 50 gives 600 samples a letter, 100 gives 300 and 25 gives 1200; a rate of zero or
      // less counts as 1, which avoids dividing by zero.
      const size_t letter = kToneSamplesPerLetter * 50 / size_t(rate > 0 ? rate : 1);
      for (char c : item.word) {
        // Written before the letter's tone, so its position is the sample at which that tone
        // starts.
        if (markerMode & 4) w.addMarker(TtsegOutMarker{4, 0, 0, uint32_t(at), 0, uint32_t(std::tolower(c))});
        tone(w, letter, int(100 * volume), &at);
      }
      // Follows every word, the last one too: "Hi" at rate 50 takes 2 * 600 + 400 = 1600 samples.
      tone(w, kToneGapSamples, 0, &at);
    } else if (item.kind == ttscore::PlanItem::kPause) {
      // The pause is in milliseconds: 500 gives 11025 samples.
      tone(w, size_t(item.pause) * 22050 / 1000, 0, &at);
    }
  }
  // Journalled before the writer's result is checked, so a sentence cut short still shows the
  // words begun.
  note(i, "say", said);
  const QxResult r = w.finish();
  if (r != 0) return r;
  // A writer failure has been returned by now, so this code only means that the plan held nothing
  // to sound, even if markers or pauses were sent.
  return plan.sounds ? 0 : kEmptySentence;
}
QxResult vfReset(void* i, uint32_t mode) {
  note(i, "reset", std::to_string(mode));
  return 0;
}
QxResult vfApply(void* i) {
  note(i, "apply");
  return 0;
}
QxResult vfSetParams(void* i, ParamContainer*) {
  note(i, "setparams");
  return 0;
}

VfInterface makeVf(decltype(VfInterface::ObjOpen) objOpen) {
  VfInterface t{};
  t.ClassOpen = vfClassOpen;
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance;
  t.Reinit = vfReinit;
  t.Synthesize = vfSynthesize;
  t.Reset = vfReset;
  t.ApplyParams = vfApply;
  t.SetParams = vfSetParams;
  return t;
}
const VfInterface kVf = makeVf(vfOpen);
// Keeps the working ClassOpen, so the class opens and only the object is refused.
const VfInterface kVfRefusing = makeVf(vfRefuse);

// --- markup parser
QxResult mprsOpen(SafeHandle, ResourceHandle, const MprsCallbacks*, void*, uintptr_t, uintptr_t, uintptr_t,
                  void** out) {
  openInstance("mprs", out);
  return 0;
}
QxResult mprsRefuse(SafeHandle, ResourceHandle, const MprsCallbacks*, void*, uintptr_t, uintptr_t, uintptr_t,
                    void**) {
  return refuse("mprs");
}
QxResult mprsProcess(void*, MessageObject*, uint32_t) { return 1; }
QxResult mprsEnd(void* i, uint32_t flag) {
  note(i, "end", std::to_string(flag));
  return 0;
}

MprsInterface makeMprs(decltype(MprsInterface::ObjOpen) objOpen) {
  MprsInterface t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance;
  t.Process = mprsProcess;
  t.EndOfRun = mprsEnd;
  return t;
}
const MprsInterface kMprs = makeMprs(mprsOpen);
const MprsInterface kMprsRefusing = makeMprs(mprsRefuse);

// --- audio fetcher
QxResult afOpen(SafeHandle, ResourceHandle, SafeHandle* out) {
  // This interface passes handles instead of plain pointers, so the instance is opened into a
  // local and wrapped; afClose and afReset use only the pointer and ignore the tag.
  void* i = nullptr;
  openInstance("af", &i);
  *out = SafeHandle{i, 99};
  return 0;
}
QxResult afClose(SafeHandle h) { return closeInstance(h.ptr); }
QxResult afReset(SafeHandle h, const RegisteredObject*) {
  note(h.ptr, "reset");
  return 0;
}
const AudioFetchInterface kAudioFetch = [] {
  AudioFetchInterface t{};
  t.ObjOpen = afOpen;
  t.ObjClose = afClose;
  t.Reset = afReset;
  return t;
}();

// --- message dump: no instance; journals what it is asked to dump
QxResult dumpMessage(void*, MessageObject*) {
  journal().events.push_back("dump.message");
  return 0;
}
QxResult dumpBlocks(void*, MessageObject*, const uint16_t* tags, uint32_t count) {
  // Lists the tags in the order given: "dump.blocks 8 7 9 10 16".
  std::string e = "dump.blocks";
  for (uint32_t i = 0; i < count; ++i) e.append(" ").append(std::to_string(tags[i]));
  journal().events.push_back(e);
  return 0;
}
QxResult dumpLine(void*, const char* text) {
  // The text is kept whole, with its line break, so a test must include that in the detail it
  // looks for.
  journal().events.push_back("dump.line " + std::string(text));
  return 0;
}
const MsgDumpInterface kDump = {{0x5EED, 0}, dumpMessage, dumpBlocks, dumpLine};

// The cast only fits the out parameter's type: the tables are static constants, so a caller must
// neither write to nor free them.
QxResult hand(const void* table, void** out) {
  *out = const_cast<void*>(table);
  return 0;
}

}  // namespace

extern "C" {

// C linkage keeps the plain name that a configuration line gives after the library path, and
// default visibility exports it even from a library built with hidden symbols. The first argument
// is ignored by all these entries.
__attribute__((visibility("default"))) QxResult pp_GetInterface(uint32_t, void** t) { return hand(&kPp, t); }
__attribute__((visibility("default"))) QxResult pp_refusing_GetInterface(uint32_t, void** t) {
  return hand(&kPpRefusing, t);
}
__attribute__((visibility("default"))) QxResult pp_repeating_GetInterface(uint32_t, void** t) {
  return hand(&kPpRepeating, t);
}
__attribute__((visibility("default"))) QxResult pp_markerless_GetInterface(uint32_t, void** t) {
  return hand(&kPpMarkerless, t);
}
__attribute__((visibility("default"))) QxResult g2p_GetInterface(uint32_t, void** t) { return hand(&kG2p, t); }
__attribute__((visibility("default"))) QxResult g2p_refusing_GetInterface(uint32_t, void** t) {
  return hand(&kG2pRefusing, t);
}
__attribute__((visibility("default"))) QxResult vf_GetInterface(uint32_t, void** t) { return hand(&kVf, t); }
__attribute__((visibility("default"))) QxResult vf_refusing_GetInterface(uint32_t, void** t) {
  return hand(&kVfRefusing, t);
}
__attribute__((visibility("default"))) QxResult mprs_GetInterface(uint32_t, void** t) { return hand(&kMprs, t); }
__attribute__((visibility("default"))) QxResult mprs_refusing_GetInterface(uint32_t, void** t) {
  return hand(&kMprsRefusing, t);
}
__attribute__((visibility("default"))) QxResult audiofetch_GetInterface(uint32_t, void** t) {
  return hand(&kAudioFetch, t);
}
__attribute__((visibility("default"))) QxResult msgdump_GetInterface(uint32_t, void** t) { return hand(&kDump, t); }

}  // extern "C"
