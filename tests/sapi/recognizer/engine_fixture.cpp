/*
 * Prepares what a test over a real engine instance needs: SetUp starts the platform and the object
 * framework, then fills the scratch root with the language data and the plug-in, and openInstance
 * opens an instance there through the factory it is given. The logging factory wraps the library's
 * factory in a larger object and hands out a second interface of it, whose StartLog notes the call
 * in the shared loggingCalls. SetUp empties that list before each test.
 */
#include "tests/sapi/recognizer/engine_fixture.h"

#include <cstddef>
#include <filesystem>

#include "recognizer/api/factory/sapi5_factory.h"
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"
#include "tests/sapi/recognizer/fake_log.h"
#include "tests/tools/decode/command/tone_language.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {

const std::vector<uint8_t>& toneLanguageData() {
  // Built on first use and kept for the process, so the language is generated once however many
  // tests run.
  static const std::vector<uint8_t> block = decodetest::toneLanguage().block;
  return block;
}

// The library's factory with one more interface field, whose table is the
// factory's with StartLog replaced.
struct LoggingFactory {
  // Must stay first: the library's constructor gets the address of the whole object and fills it
  // as a Sapi5Factory.
  Sapi5Factory base;
  const Sapi5FactoryIface* loggingIface;
};

QxResult startFakeLog(void*, const char16_t* fileName, uint32_t reserved, uint32_t size, void** log) {
  loggingCalls.push_back("StartLog " + std::string(fileName, fileName + std::char_traits<char16_t>::length(fileName)) +
                         " " + std::to_string(reserved) + " " + std::to_string(size));
  *log = const_cast<void*>(newFakeLog(&loggingCalls));
  return 0;
}

// The factory's own table (filled by its first construction in CE 5).
const Sapi5FactoryIface& loggingTable(const Sapi5Factory* factory) {
  // Copied from the factory of the first call; later calls get the same table whichever factory
  // they pass.
  static const Sapi5FactoryIface table = [factory] {
    Sapi5FactoryIface t = *factory->createIface;
    t.StartLog = startFakeLog;
    // The distance from the object's start to this interface field, by which a call through the
    // field finds its object; the copied offset belongs to the base's own field.
    t.offset = offsetof(LoggingFactory, loggingIface);
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::string> loggingCalls;

const void* testFactory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record) {
  return CreateSapi5Factory(heap, data, size, record);
}

const void* loggingFactory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord*) {
  auto* factory = static_cast<LoggingFactory*>(HeapObject__Alloc(heap, sizeof(LoggingFactory)));
  if (!factory) return nullptr;
  if (Sapi5Factory_Con(factory, data, size) != 0) {
    heap_Free(heap, factory);
    return nullptr;
  }
  factory->loggingIface = &loggingTable(&factory->base);
  // The address of the field is the interface pointer; the object's own address would not do.
  return &factory->loggingIface;
}

void EngineTest::SetUp() {
  PlatformTest::SetUp();
  ASSERT_EQ(qtest::startObjects(), 0u);
  const std::vector<uint8_t>& data = toneLanguageData();
  scratch.root().write("lang.bin", std::string(data.begin(), data.end()));
  std::filesystem::copy_file(QOLM_G2P_STANDIN, scratch.root().path() / "libqolmg2penu.so");
#ifdef QOLM_PAXELLOG_LIBRARY
  // The CE 5 logging factory loads the logging library from the root.
  std::filesystem::copy_file(QOLM_PAXELLOG_LIBRARY, scratch.root().path() / "libqolmpaxellog.so");
#endif
  loggingCalls.clear();
}

void EngineTest::TearDown() {
  EXPECT_EQ(qtest::stopObjects(), 0u);
  PlatformTest::TearDown();
}

std::unique_ptr<CEngineInstance> EngineTest::openInstance(const char16_t* logFile, FactoryFunction factory) {
  auto instance = std::make_unique<CEngineInstance>(u"\\lang.bin", logFile, factory);
  // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed Open
  // the instance is still returned.
  EXPECT_EQ(instance->Open(), S_OK);
  return instance;
}

}  // namespace qtest
