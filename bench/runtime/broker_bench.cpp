// Lookups of the broker and the parameter container are linear scans:
// parsing a configuration, a tag query over its tag lines, and reading a
// parameter of a full container.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/broker_config.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_rsrc.h"

namespace {

// A [Modules] section of n components with five tag lines each.
std::string configuration(int n) {
  // For i = 0 the loop writes "  comp/0 = lib0.dll , comp_GetInterface" and then lines such as
  // "tag@comp/0=NAME,value0". With n = 200 that makes 200 component lines, 1000 tag lines and the
  // one wildcard tag line.
  std::string text = "// generated\r\n[Modules]\r\n";
  for (int i = 0; i < n; ++i) {
    std::string key = "comp/" + std::to_string(i);
    text += "  " + key + " = lib" + std::to_string(i) + ".dll , comp_GetInterface\r\n";
    for (const char* tag : {"NAME", "COMPTYPE", "VERSION", "LANGUAGE", "ENGINE"})
      text += "tag@" + key + "=" + tag + ",value" + std::to_string(i) + "\r\n";
  }
  text += "tag@comp/*=LANGUAGE,any\r\n";
  return text;
}

void BM_BrokerParse(benchmark::State& state) {
  HeapHandle h = nullptr;
  heap_Open2(&h);
  const std::string text = configuration(int(state.range(0)));
  for (auto _ : state) {
    // normalise() takes a writable buffer, so each iteration works on its own copy and text stays
    // as generated. The copying is part of the measured time.
    std::vector<char> copy(text.begin(), text.end());
    // The vector holds just the characters of text, so the terminator is added by hand;
    // normalise() is given no input size, since length goes in as zero.
    copy.push_back(0);
    size_t length = 0;
    ConfigEntry* modules = nullptr;
    ConfigEntry* tags = nullptr;
    qx::broker::normalise(copy.data(), &length);
    qx::broker::parseModules(h, copy.data(), length, &modules, &tags);
    // Both lists go back to the heap they were parsed into within the iteration, so blocks do not
    // pile up as the iterations go on.
    qx::broker::freeEntries(h, modules);
    qx::broker::freeEntries(h, tags);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  heap_Close(h);
}
BENCHMARK(BM_BrokerParse)->Arg(10)->Arg(200);

void BM_ParamGet(benchmark::State& state) {
  HeapHandle h = nullptr;
  heap_Open2(&h);
  CritsecClass lockClass = 0;
  critsec_ClassOpen(&lockClass);
  ResourceHandle rsrc{};
  rsrc_Open(h, lockClass, nullptr, nullptr, &rsrc);
  ParamContainer* c = nullptr;
  paramc_ObjOpen(0, rsrc, &c);
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) paramc_ParamSetDefaultInt(c, ("param" + std::to_string(i)).c_str(), i);
  // The name looked up is the one set last, "param127" for n = 128.
  const std::string last = "param" + std::to_string(n - 1);
  for (auto _ : state) {
    int32_t v = 0;
    paramc_ParamGetInt(c, last.c_str(), &v);
    benchmark::DoNotOptimize(v);
  }
  paramc_ObjClose(c);
  rsrc_Close(rsrc);
  heap_Close(h);
}
BENCHMARK(BM_ParamGet)->Arg(8)->Arg(128);

}  // namespace
