// The engine made by the runtime's host and set up from its object token:
// the base directory, the token's language, files and settings, the
// audio framing, and what it answers without a token or on a second one.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_registry.h"
#include "sapi/recognizer/engine/base_directory.h"
#include "platform/plat_thread.h"
#include "sapi/recognizer/engine/audio_framing.h"
#include "sapi/recognizer/engine/engine_class.h"
#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"

namespace {

using qtest::SrEngineTest;

TEST_F(SrEngineTest, TokenBuildsTheEngine) {
  // The number serves as a flag: 5 reads back as true below, and TokenSettings shows 0 as false.
  tokenDword(u"Parameters", u"G2PCacheUpdatePosition", 5);
  ASSERT_EQ(open(), S_OK);
  CSREngine* e = engine();
  EXPECT_EQ(e->Language(), 0x409);
  EXPECT_EQ(e->LanguageName(), u"1033");
  EXPECT_EQ(e->BaseDirectory(), u"\\");
  // The base directory with the file name from the token's Languages key appended, found under the
  // decimal language name 1033.
  EXPECT_EQ(e->GetDataFilePath(), u"\\lang.bin");
  EXPECT_EQ(e->CacheCapacity(), 100u);
  EXPECT_TRUE(e->CacheUpdatePosition());
  EXPECT_FALSE(e->HasDictionary(0x409));
  EXPECT_EQ(e->SampleRate(), 16000u);
  // The tone language's 10-millisecond frames at 16 kHz.
  EXPECT_EQ(e->Framing().frameBytes, 320u);
  // A frame is 160 samples of 2 bytes, so 320 bytes. The buffer holds 10 frames, 3200 bytes; the
  // sync distance is 50 frames, 16000 bytes, and lasts 50 x 10 = 500 milliseconds.
  EXPECT_EQ(e->Framing().bufferBytes, 3200u);
  EXPECT_EQ(e->Framing().syncBytes, 16000u);
  EXPECT_EQ(e->Framing().waitMilliseconds, 500u);
  EXPECT_EQ(host->format().nSamplesPerSec, 16000u);
  // No grammar has been loaded yet.
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");

  atl::ComPtr<ISpObjectToken> token;
  EXPECT_EQ(e->GetObjectToken(token.put()), S_OK);
  EXPECT_NE(token.get(), nullptr);
  EXPECT_EQ(e->GetObjectToken(nullptr), E_POINTER);
  EXPECT_EQ(e->SetObjectToken(token.get()), SPERR_ALREADY_INITIALIZED);
  // This engine already has a token, so the answer shows that the argument is checked before the
  // state.
  EXPECT_EQ(e->SetObjectToken(nullptr), E_INVALIDARG);
}

TEST_F(SrEngineTest, TokenSettings) {
  tokenDword(u"Parameters", u"G2PCacheUpdatePosition", 0);
  tokenString(u"Logging", u"StreamFilename", u"\\dump");
  tokenDword(u"Parameters", u"Priority", 0);
  ASSERT_EQ(open(), S_OK);
  EXPECT_FALSE(engine()->CacheUpdatePosition());
  EXPECT_EQ(engine()->GetStreamFilename(), u"\\dump");
  // The priority is applied to the thread that opens the host, here the test's own, so it can be
  // read back directly.
  EXPECT_EQ(plat::getThreadPriority(plat::currentThread()), 0);
}

TEST_F(SrEngineTest, PriorityOutsideTheScaleChangesNothing) {
  const int before = plat::getThreadPriority(plat::currentThread());
  tokenDword(u"Parameters", u"Priority", 8);
  // A priority out of range is ignored, not refused: the open succeeds and the thread keeps what
  // it had.
  ASSERT_EQ(open(), S_OK);
  EXPECT_EQ(plat::getThreadPriority(plat::currentThread()), before);
}

TEST_F(SrEngineTest, LogFileNamesTakeTheEngineNumber) {
  tokenString(u"Logging", u"AddEngineCounter", u"1");
  // The number goes before the extension, or at the end if there is none. In the third name the
  // dot belongs to the folder, so it must not be taken for the start of an extension. For engine
  // 3, log.txt becomes log3.txt.
  const struct {
    std::u16string name, expected;
  } cases[] = {{u"log.txt", u"log#.txt"}, {u"log", u"log#"}, {u"\\a.b\\log", u"\\a.b\\log#"}};
  for (const auto& c : cases) {
    tokenString(u"Logging", u"Filename", c.name);
    ASSERT_EQ(open(), S_OK);
    std::u16string expected = c.expected;
    // Asked of the engine just opened, as the test does not rely on a particular number. Digits
    // are plain ASCII, so widening them one by one gives the UTF-16 text.
    const std::u16string number = [&] {
      std::string n = std::to_string(engine()->EngineNumber());
      return std::u16string(n.begin(), n.end());
    }();
    expected.replace(expected.find(u'#'), 1, number);
    EXPECT_EQ(engine()->GetLogFilename(), expected);
    host.reset();
  }
}

TEST_F(SrEngineTest, TokenFailures) {
  // A file that cannot be opened: E_FAIL in the CE 5 edition.
  const HRESULT missing = qx::kCe5 ? E_FAIL : HRESULT(0x80070002u);
  // Each case names one value to take out of an otherwise complete token. A missing language data
  // value is answered just like a file that cannot be opened.
  const struct {
    const char* what;
    std::u16string subKey;
    const char16_t* value;
    HRESULT expected;
  } cases[] = {
      {"no language", u"Attributes", u"Language", SPERR_NOT_FOUND},
      {"no language data", u"Languages", u"1033", missing},
      {"no cache capacity", u"Parameters", u"G2PCacheCapacity", SPERR_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back what the previous round removed, so that one value at a time is missing.
    writeToken();
    removeTokenValue(c.subKey, c.value);
    EXPECT_EQ(open(), c.expected);
    host.reset();
  }
  // Files the token names but the folder lacks.
  writeToken();
  tokenString(u"Languages", u"1033", u"absent.bin");
  EXPECT_EQ(open(), missing);
  host.reset();
  // Names lang.bin again in place of absent.bin, which leaves the dictionary as the only absent
  // file.
  writeToken();
  tokenString(u"Dictionaries", u"1033", u"absent.dct");
  EXPECT_EQ(open(), missing);
}

TEST_F(SrEngineTest, BaseDirectoryIsReadChecked) {
  const struct {
    std::u16string value;
    HRESULT expected;
    std::u16string directory;
  } cases[] = {
      {u"\\", S_OK, u"\\"},
      {u"D:\\data", S_OK, u"D:\\data\\"},
      {u"D:\\data\\", S_OK, u"D:\\data\\"},
      {u"", E_FAIL, u""},
  };
  // The engine reads the base directory while it is being created, so an empty value already fails
  // CoCreateInstance. A closing backslash is added only where there is none: D:\data gains one,
  // while the single backslash stays as it is.
  for (const auto& c : cases) {
    baseDirectory(c.value);
    atl::ComPtr<ISpSREngine> e;
    ASSERT_EQ(CoCreateInstance(srengine::kEngineClass, nullptr, CLSCTX_INPROC_SERVER, ISpSREngine::iid, e.putVoid()),
              c.expected);
    // After a failed creation there is no object to ask.
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(static_cast<CSREngine*>(e.get())->BaseDirectory(), c.directory);
    }
  }
  // A number where the text should be, and a text without its terminator.
  const char16_t unterminated[] = {u'D', u':'};
  // Both values are 4 bytes long: a DWORD of 7, and two 16-bit characters with no zero after them.
  // A reader that trusted the stored text to be terminated would run past its end.
  const struct {
    uint32_t type;
    const void* data;
    uint32_t size;
  } malformed[] = {{plat::kRegDword, "\7\0\0\0", 4}, {plat::kRegSz, unterminated, sizeof unterminated}};
  for (const auto& m : malformed) {
    ASSERT_EQ(plat::registrySeed(plat::kHkeyLocalMachine, kEnvironmentKey, kBaseDirectoryValue, m.type, m.data, m.size),
              0u);
    atl::ComPtr<ISpSREngine> e;
    EXPECT_EQ(CoCreateInstance(srengine::kEngineClass, nullptr, CLSCTX_INPROC_SERVER, ISpSREngine::iid, e.putVoid()),
              E_FAIL);
  }
}

TEST_F(SrEngineTest, WithoutTokenTheMachineMethodsRefuse) {
  atl::ComPtr<ISpSREngine> e;
  ASSERT_EQ(CoCreateInstance(srengine::kEngineClass, nullptr, CLSCTX_INPROC_SERVER, ISpSREngine::iid, e.putVoid()),
            S_OK);
  void* grammar = nullptr;
  int32_t value = 7;
  // The handle and the null arguments stand for nothing real; the refusal has to come before they
  // are used.
  EXPECT_EQ(e->OnCreateGrammar(nullptr, SPGRAMMARHANDLE(1), &grammar), SPERR_UNINITIALIZED);
  EXPECT_EQ(grammar, nullptr);
  EXPECT_EQ(e->OnDeleteGrammar(&value), SPERR_UNINITIALIZED);
  // The CE 5 edition only records a grammar's state, and never fails.
  EXPECT_EQ(e->SetGrammarState(&value, SPGS_ENABLED), qx::kCe5 ? S_OK : SPERR_UNINITIALIZED);
  EXPECT_EQ(e->RuleNotify(SPCFGN_ADD, 0, nullptr), SPERR_UNINITIALIZED);
  EXPECT_EQ(e->WordNotify(SPCFGN_ADD, 0, nullptr), SPERR_UNINITIALIZED);
  EXPECT_EQ(e->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"Accuracy", 50), SPERR_UNINITIALIZED);
  EXPECT_EQ(e->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"Accuracy", &value), SPERR_UNINITIALIZED);
  // The engine's own settings answer without a machine.
  EXPECT_EQ(e->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"NormalConfidenceThreshold", &value), S_OK);
  // The default normal threshold, in percent as the property calls give it, although it is stored
  // as 5000.
  EXPECT_EQ(value, 50);
  GUID format{};
  WAVEFORMATEX* wave = nullptr;
  EXPECT_EQ(e->GetInputAudioFormat(nullptr, nullptr, &format, &wave), SPERR_UNINITIALIZED);
  EXPECT_EQ(e->RecognizeStream(GUID{}, nullptr, nullptr, nullptr, nullptr, 1, 1, nullptr), SPERR_UNINITIALIZED);
}

TEST_F(SrEngineTest, AudioFormatOfTheRate) {
  ASSERT_EQ(open(), S_OK);
  const struct {
    uint32_t rate, frameMs;
    HRESULT format;
    uint32_t frameBytes;
  } cases[] = {
      {16000, 12, S_OK, 384}, {11025, 10, S_OK, 220}, {11000, 10, S_OK, 220}, {8000, 12, E_NOTIMPL, 192},
  };
  // The rate counts as whole samples per millisecond: 11025 and 11000 both give 11, so 10
  // milliseconds are 110 samples or 220 bytes. At 16000, 12 milliseconds are 16 x 12 = 192 samples
  // or 384 bytes, with a sync distance of 50 x 384 = 19200 bytes and a wait of 600 milliseconds.
  for (const auto& c : cases) {
    ASSERT_EQ(engine()->SetAudioFormat(c.rate, c.frameMs), S_OK);
    EXPECT_EQ(engine()->Framing().frameBytes, c.frameBytes);
    EXPECT_EQ(engine()->Framing().syncBytes, 50 * c.frameBytes);
    EXPECT_EQ(engine()->Framing().waitMilliseconds, 50 * c.frameMs);
    GUID id{};
    WAVEFORMATEX* wave = nullptr;
    // The two answers are separate: a rate of 8000 gets its framing, but the engine offers no
    // input format for it.
    EXPECT_EQ(engine()->GetInputAudioFormat(nullptr, nullptr, &id, &wave), c.format) << c.rate;
    // The caller owns the returned format. Freeing null does nothing, so the refused rate needs no
    // branch of its own.
    CoTaskMemFree(wave);
  }
  // Frames of no samples keep the old framing.
  EXPECT_EQ(engine()->SetAudioFormat(999, 12), E_FAIL);
  EXPECT_EQ(engine()->SetAudioFormat(16000, 0), E_FAIL);
  // Still the framing of the last accepted case, 8000 at 12 milliseconds: 96 samples of 2 bytes.
  EXPECT_EQ(engine()->Framing().frameBytes, 192u);
}

TEST_F(SrEngineTest, ContextsAndTheMethodsWithoutFeatures) {
  ASSERT_EQ(open(), S_OK);
  CSREngine* e = engine();
  void* context = nullptr;
  // The engine hands out its own context pointer here, and the two calls that follow must be given
  // that pointer, not the handle.
  ASSERT_EQ(e->OnCreateRecoContext(SPRECOCONTEXTHANDLE(77), &context), S_OK);
  EXPECT_EQ(e->SetContextState(context, SPCS_DISABLED), S_OK);
  EXPECT_EQ(e->OnDeleteRecoContext(context), S_OK);
  SPWORDPRONOUNCEABLE answer{};
  EXPECT_EQ(e->IsPronounceable(nullptr, u"word", &answer), S_OK);
  EXPECT_EQ(answer, SPWP_UNKNOWN_WORD_PRONOUNCEABLE);
  EXPECT_EQ(e->LoadSLM(nullptr, u"x"), E_NOTIMPL);
  EXPECT_EQ(e->SetPropertyString(SPPROPSRC_RECO_INST, nullptr, u"x", u"y"), S_FALSE);
  // Not a usable address, only a value other than null, so that the check below proves the engine
  // cleared the output. The pointer and size passed to PrivateCallEx are preset for the same
  // reason.
  char16_t* text = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(e->GetPropertyString(SPPROPSRC_RECO_INST, nullptr, u"x", &text), S_FALSE);
  EXPECT_EQ(text, nullptr);
  void* out = &answer;
  uint32_t size = 5;
  EXPECT_EQ(e->PrivateCallEx(nullptr, nullptr, 0, &out, &size), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
}

// A phrase whose close fails.
class FailingPhrase : public CEngineObject {
 public:
  // Runs the real close first, so the object is properly closed, and only then reports a failure.
  // E_ABORT is easy to recognise when it comes out of the engine's Close.
  HRESULT Close() override {
    CEngineObject::Close();
    return E_ABORT;
  }
};

TEST_F(SrEngineTest, CloseGoesOnPastAFailureAndAnswersIt) {
  tokenString(u"Parameters", u"G2PCacheFile", u"\\g2p.cache");
  ASSERT_EQ(open(), S_OK);
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  // The phrase joins the machine's slots, so closing the engine reaches it and meets its failure
  // on the way.
  ASSERT_TRUE(machine().Slots().Add(new FailingPhrase));
  machine().MarkResultPending(false);
  // What SAPI's last release does, called here to see its answer.
  EXPECT_EQ(engine()->Close(), E_ABORT);
  // The machine is gone although part of its closing failed; the error is carried to the end
  // instead of stopping the work.
  EXPECT_EQ(engine()->Machine(), nullptr);
  // The lexicon was closed and its cache written back all the same.
  EXPECT_TRUE(std::filesystem::exists(scratch.root().path() / "g2p.cache"));
  int32_t value = 0;
  // A closed engine answers like one that never had a token.
  EXPECT_EQ(engine()->GetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"Accuracy", &value), SPERR_UNINITIALIZED);
}

}  // namespace
