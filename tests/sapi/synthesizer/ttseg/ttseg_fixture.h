/*
 * Builds a textual component configuration, opens a class and an instance on it, and lets tests
 * look at what the engine did through its return codes, its parameter container, its component
 * slots and its log. A test calls openClass and then open; set changes parameters on the open
 * instance, and current and loaded read its state. SetUp empties the journal and the log lines,
 * which are shared by the whole process, so nothing carries over between tests. TearDown closes
 * whatever handle is still non-null, the instance before its class. A test that closes a handle
 * itself must therefore zero it.
 */
#pragma once
// Engine-glue tests: a configuration with a complete voice set over the
// recording components of components/, a TTSEG class on it, instances on
// the fixture's resource record, and the record's log lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "sapi/synthesizer/logging/logfe.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"
#include "tests/sapi/synthesizer/synth_fixture.h"
#include "tests/sapi/synthesizer/ttseg/components/test_components.h"

namespace qtest {

// The lines of the record's logger, as the logging front end formats them.
struct LogLines {
  // A function-local static, because outText is a plain function pointer with no fixture to write
  // to. The lines outlive each test, so SetUp has to clear them.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  // Formats into 512 bytes; vsnprintf cuts a longer line at 511 characters and the NUL, and has
  // would then have to be asked for the cut text.
  static QxResult outText(void*, const char*, uint32_t, uint32_t, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    lines().push_back(line);
    return 0;
  }
  // Compares whole lines, so a test has to give the formatted text exactly, numbers included.
  static bool has(const std::string& line) {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
};

class TtsegTest : public SynthTest {
 protected:
  // The logger is hooked into the record before a class or an instance is opened, so the lines of
  // the opens are caught too. The record holds a pointer to a member of this fixture, which
  // TearDown takes out again.
  void SetUp() override {
    SynthTest::SetUp();
    ttsegtest::journal().clear();
    LogLines::lines().clear();
    logClass.outText = LogLines::outText;
    logger = Logger{nullptr, &logClass};
    record->logObject = &logger;
  }
  // The order matters: ttseg_ClassClose refuses with 0x81202011 while an instance is open. An
  // instance that a test leaves in the speaking state refuses to close as well, so such a test has
  // to return it to idle first.
  void TearDown() override {
    if (instance.ptr) {
      EXPECT_EQ(ttseg_ObjClose(instance), 0u);
    }
    if (cls.ptr) {
      EXPECT_EQ(ttseg_ClassClose(cls), 0u);
    }
    record->logObject = nullptr;
    SynthTest::TearDown();
  }

  static std::string lib() { return windowsPath(QOLM_TTSEG_TEST_COMPONENTS); }

  // A component line with its tags ("NAME,anna" each).
  static std::string component(const std::string& key, const std::string& entry,
                               std::initializer_list<const char*> tags) {
    // An empty entry gives a bare "key=" line, a component with tags but no library. Otherwise the
    // value is the library path, a comma and the name of the function to get the interface from.
    std::string s = key + "=" + (entry.empty() ? "" : lib() + "," + entry) + "\n";
    for (const char* t : tags) s += "tag@" + key + "=" + t + "\n";
    return s;
  }

  // Two products; English with two document types, three voices (carl's
  // voice font refuses to open) and their speech databases; German with
  // one voice; French with nothing.
  static std::string voiceSet() {
    // The priorities decide what the tests expect by default. For English with no voice named,
    // bert's full voice font wins with 60 over 50, 40 and 10, and the text pre-processor with 20
    // over 10. Changing a number here changes the expected keys in the tests.
    std::string s = serverComponents();
    s += component("eng/qolm", "", {"COMPTYPE,TTSENGINE", "NAME,Qolm Speech", "VERSION,2.1"});
    s += component("eng/other", "", {"COMPTYPE,OTHER", "NAME,Other"});
    s += component("lng/enu", "", {"NAME,English", "LANGUAGE,enu", "VERSION,1"});
    s += component("lng/deu", "", {"NAME,German", "LANGUAGE,deu"});
    s += component("lng/fra", "", {"NAME,French", "LANGUAGE,fra"});
    s += component("pp/text/enu", "pp_GetInterface",
                   {"NAME,Text", "LANGUAGE,enu", "PRIORITY,20", "MANUFACTURER,Qolm", "COMMAND,txt"});
    s += component("pp/email/enu", "pp_GetInterface", {"NAME,EMail", "LANGUAGE,enu", "PRIORITY,10", "COMMAND,mail"});
    s += component("pp/text/deu", "pp_GetInterface", {"NAME,Text", "LANGUAGE,deu", "PRIORITY,20"});
    s += component("g2p/enu", "g2p_GetInterface", {});
    s += component("g2p/deu", "g2p_GetInterface", {});
    s += voiceFont("vf/enu/anna/full", "vf_GetInterface", "anna", "enu", "full", "40", "Adult", "Female");
    s += voiceFont("vf/enu/bert/full", "vf_GetInterface", "bert", "enu", "full", "60", "Adult", "Male");
    s += voiceFont("vf/enu/bert/red", "vf_GetInterface", "bert", "enu", "red", "50", "Adult", "Male");
    s += voiceFont("vf/enu/carl/full", "vf_refusing_GetInterface", "carl", "enu", "full", "10", nullptr, "Male");
    s += voiceFont("vf/deu/karl/full", "vf_GetInterface", "karl", "deu", "full", "30", "Elderly", "Male");
    s += speechDb("vf/tl/enu/anna/22", "anna", "enu", "full", "pcm", "22", "20", true);
    s += speechDb("vf/tl/enu/anna/16", "anna", "enu", "full", "pcm", "16", "10", true);
    s += speechDb("vf/tl/enu/anna/11", "anna", "enu", "full", "lpc", "11", "8", true);
    s += speechDb("vf/tl/enu/anna/w22", "anna", "enu", "full", "wide", "22", "5", true);
    s += speechDb("vf/tl/enu/bert/22", "bert", "enu", "full", "pcm", "22", "30", true);
    s += speechDb("vf/tl/enu/bert/8", "bert", "enu", "red", "encrypt", "8", "40", false);
    s += speechDb("vf/tl/enu/carl/22", "carl", "enu", "full", "pcm", "22", "10", true);
    s += speechDb("vf/tl/deu/karl/22", "karl", "deu", "full", "pcm", "22", "10", true);
    s += component("synth/pcm", "", {"VOICEFREQUENCY,8,11,16,22"});
    s += component("synth/lpc", "", {"VOICEFREQUENCY,8,11,16"});
    s += component("synth/wide", "", {"VOICEFREQUENCY,*"});
    s += component("synth/encrypt", "", {"VOICEFREQUENCY,8"});
    s += component("mparser/4sml", "mprs_GetInterface", {"NAME,4SML"});
    s += component("mparser/broken", "mprs_refusing_GetInterface", {"NAME,Broken"});
    s += component("cg2p/enu/names", "", {"NAME,names", "LANGUAGE,enu", "VERSION,3"});
    s += component("cg2p/enu/places", "", {"NAME,places", "LANGUAGE,enu"});
    s += component("cg2p/enu/badwords", "", {"NAME,badwords", "LANGUAGE,enu"});
    s += component("cg2p/deu/namen", "", {"NAME,namen", "LANGUAGE,deu"});
    s += component("audiofetch", "audiofetch_GetInterface", {});
    s += component("vqt/logging", "msgdump_GetInterface", {});
    return s;
  }

  // The tags are built as std::string and appended here, since component takes only C strings. A
  // null age leaves out the VOICEAGE tag, as for carl; the other arguments must not be null.
  static std::string voiceFont(const char* key, const char* entry, const char* name, const char* language,
                               const char* reduction, const char* priority, const char* age, const char* type) {
    std::string s = component(key, entry, {});
    for (const std::string& t : {std::string("COMPTYPE,VOICEFONT"), "NAME," + std::string(name),
                                 "LANGUAGE," + std::string(language), "REDUCTIONTYPE," + std::string(reduction),
                                 "PRIORITY," + std::string(priority), "VOICETYPE," + std::string(type)})
      s += "tag@" + std::string(key) + "=" + t + "\n";
    if (age) s += "tag@" + std::string(key) + "=VOICEAGE," + age + "\n";
    return s;
  }

  // With rates false the database gets neither a BITRATE nor an OVERHEADFRAMES tag, as for bert's
  // 8 kHz one. No library is named: these entries are described by their tags alone.
  static std::string speechDb(const char* key, const char* name, const char* language, const char* reduction,
                              const char* coder, const char* frequency, const char* priority, bool rates) {
    std::string s = component(key, "", {});
    for (const std::string& t :
         {std::string("COMPTYPE,TONALITHDATA"), "NAME," + std::string(name), "LANGUAGE," + std::string(language),
          "REDUCTIONTYPE," + std::string(reduction), "CODER," + std::string(coder),
          "VOICEFREQUENCY," + std::string(frequency), "PRIORITY," + std::string(priority)})
      s += "tag@" + std::string(key) + "=" + t + "\n";
    if (rates) s += "tag@" + std::string(key) + "=BITRATE,352\ntag@" + std::string(key) + "=OVERHEADFRAMES,2\n";
    return s;
  }

  // A failed ASSERT here leaves only this helper, not the calling test, which goes on with a null
  // class handle.
  void openClass(const std::string& lines = voiceSet()) {
    ASSERT_EQ(openBroker(lines), 0u);
    ASSERT_EQ(ttseg_ClassOpen(brokerClass, rsrc, &cls), 0u);
  }

  // Parameter records; strings live as long as the fixture.
  TtsegParam number(uint32_t id, int value) {
    TtsegParam p{};
    p.id = id;
    // The record carries 16 bits, so a negative value wraps: -100 travels as 65436, and it is for
    // the receiver to read it as signed.
    p.value = uint16_t(value);
    return p;
  }
  TtsegParam text(uint32_t id, const std::string& value) {
    // The deque matters: push_back leaves the existing elements where they are, so the pointers in
    // earlier records stay good. A vector could move its strings when it grows, and the characters
    // of short ones with them.
    strings.push_back(value);
    TtsegParam p{};
    p.id = id;
    p.string = strings.back().data();
    return p;
  }

  QxResult open(std::vector<TtsegParam> list = {}) {
    // Each result starts as 0xFFFFFFFF, so an entry that the call never wrote cannot pass for a
    // success, which is 0.
    results.assign(list.size(), 0xFFFFFFFF);
    return ttseg_ObjOpen(cls, rsrc, &callbacks, this, list.data(), uint16_t(list.size()), results.data(), &instance);
  }
  // Applies the entries in one call, in the order given. The results vector is sized anew, so it
  // describes the latest call only.
  QxResult set(std::vector<TtsegParam> list) {
    results.assign(list.size(), 0xFFFFFFFF);
    return ttseg_SetParams(instance, uint16_t(list.size()), list.data(), results.data());
  }

  // Reaches behind the handle into the engine's own object. It is null once the handle is zeroed,
  // so current and loaded need an open instance.
  ttseg::Object* self() const { return static_cast<ttseg::Object*>(instance.ptr); }

  // A current parameter as text, or "(none)".
  std::string current(const char* name) const {
    ttseg::Text t;
    // A failed read and an absent parameter both come out as "(none)", so a test cannot tell them
    // apart.
    if (ttseg::readText(self()->current, name, &t) != 0 || !t.present) return "(none)";
    return t.s;
  }

  // The keys of the loaded components, "-" for an empty slot.
  std::string loaded() const {
    // A slot counts as loaded when it has an interface table. The three keys come in the order
    // pre-processor, g2p, voice font, for example "pp/text/enu g2p/enu vf/enu/bert/full", or "- -
    // -" when nothing is loaded.
    auto key = [](const auto& slot) { return slot.table ? std::string(slot.key) : std::string("-"); };
    return key(self()->pp) + " " + key(self()->g2p) + " " + key(self()->vf);
  }

  // A null ptr in either handle means closed; TearDown relies on it.
  SafeHandle cls{};
  SafeHandle instance{};
  TtsegCallbacks callbacks{};
  std::vector<uint32_t> results;
  std::deque<std::string> strings;
  // The logger points to this table, so both have to live until the record lets go of the logger.
  LogClass logClass{};
  Logger logger{};
};

}  // namespace qtest
