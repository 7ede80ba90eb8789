#pragma once
// The engine objects made through the factory over the tone language
// (tests/tools/decode/command/tone_language.h), trained once per process:
// grammars from rule descriptions ("alpha" and "bravo", a word list or a
// loop of the pair), contexts, front ends and recognizers, and the audio of the tones
// heard through them. Every object made is deleted after the test, in the
// reverse order, before the factory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/factory/sapi5_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_object.h"
#include "recognizer/api/result/result_object.h"
#include "recognizer/frontend/facade/front_end.h"
#include "tests/recognizer/api/hearing.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/tools/decode/command/tone_audio.h"

namespace qtest {

// The tone language's data block (needs the framework started the first time).
const std::vector<uint8_t>& toneLanguageData();

inline constexpr uint32_t kBothEnds = kSapi5ArcBegins | kSapi5ArcEnds;

class ApiTest : public FrameworkTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  const Sapi5FactoryIface& create() const { return *factory->createIface; }

  // The factory's lexicon (made on first use).
  const void* lexicon();
  // A grammar object; its Grm interface.
  const void* grammar(const char16_t* name = u"g");
  // Defines a top-level rule: alpha or bravo (tags: each word between a tag
  // start and a tag end), or a loop of one or more times alpha bravo (a
  // word network: a loop of either word alone lets the tone models insert
  // a word before the first).
  QxResult defineWordList(const void* grm, const char16_t* rule = u"<words>", bool tags = false);
  QxResult defineLoop(const void* grm, const char16_t* rule = u"<loop>");
  // A context over the grammars with the factory's result factory.
  const void* context(std::vector<const void*> grammars, uint32_t options = 0);
  RecGrmObject* recognizer();
  // A front end with the recognizer connected behind it, speech detection
  // on and the front end ending the utterance.
  FrontEnd* frontEnd(RecGrmObject* rec);
  // Attaches the context to the recognizer and switches all its rules on.
  void listen(RecGrmObject* rec, const void* ctx);

  static Hearing hear(FrontEnd* fe, const std::vector<int16_t>& pcm) { return hearThrough(fe, pcm); }
  static std::vector<int16_t> tones(const std::vector<decodetest::Stretch>& stretches) {
    return decodetest::audio(stretches, 3);
  }
  // The recognizer's result object (kept until the test ends, deleted before the recognizer).
  void* result(RecGrmObject* rec);
  // The words of an utterance of a result object, as Result's GetWords gives them.
  static std::string words(void* result, uint32_t utterance = 0, uint32_t* confidence = nullptr);

  static const RecIface& rec(RecGrmObject* r) { return *r->rec.recIface; }
  static const DataSinkMethods& sink(RecGrmObject* r) { return r->rec.sinkIface->sink; }
  static void* grmObject(const void* iface) { return ooc::interfaceObject<GrmIface>(iface); }
  static void* ctxObject(const void* iface) { return ooc::interfaceObject<CtxIface>(iface); }
  // What Rec's SetContext takes of a context: the CE 5 recognizer its Ctx
  // interface, the CE 6 one the object.
#if QX_EDITION_CE5
  static const void* attachable(const void* iface) { return iface; }
#else
  static void* attachable(const void* iface) { return ctxObject(iface); }
#endif
  static const GrmIface& grm(const void* iface) { return *ooc::interfaceTable<GrmIface>(iface); }
  static const CtxIface& ctx(const void* iface) { return *ooc::interfaceTable<CtxIface>(iface); }

  // Deletes the object at the end of the test (after those kept later).
  void keep(void* object) { kept.push_back(object); }
  // Deletes a kept object now.
  QxResult drop(void* object);

  Sapi5Factory* factory = nullptr;
  const void* lex = nullptr;
  std::vector<void*> kept;
};

}  // namespace qtest
