// Feeds arbitrary bytes to the XML grammar loader. It may take or refuse
// them, but a refusal always says where and why, and a grammar it takes is
// whole: every transition leads to a state of its rule or the rule's end,
// and names a word or rule the grammar has. A grammar taken is given its
// handles and every state is read back as an engine would.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/com/com_taskmem.h"
#include "platform/sapi/host/grammar_tables.h"
#include "platform/sapi/host/grammar_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees every read past the end.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  const sapi::host::GrammarLoad load = sapi::host::loadGrammarXml(copy.get(), size, 0x409);
  if (load.ok != load.errors.empty()) std::abort();
  for (const auto& e : load.errors) {
    if (e.message.empty() || e.line < 1 || e.column < 1) std::abort();
  }
  if (!load.ok) return 0;
  const sapi::host::Grammar& g = load.grammar;
  for (const auto& r : g.rules) {
    if (r.states.empty() || r.states.size() > 65535) std::abort();
    for (const auto& s : r.states) {
      for (const auto& a : s.arcs) {
        if (a.to != sapi::host::kRuleEnd && (a.to < 0 || size_t(a.to) >= r.states.size())) std::abort();
        if (a.type == SPTRANSWORD && a.word >= g.words.size()) std::abort();
        if (a.type == SPTRANSRULE && a.rule >= g.rules.size()) std::abort();
      }
    }
  }
  sapi::host::GrammarTables tables;
  SPGRAMMARHANDLE handle{};
  std::vector<SPWORDHANDLE> words;
  if (tables.attach(g, &handle, &words) != S_OK) std::abort();
  for (SPRULEHANDLE h : tables.grammar(handle)->rules) {
    const auto& rule = *tables.rule(h);
    for (size_t s = 0; s < rule.states.size(); ++s) {
      SPSTATEINFO info{};
      if (tables.stateInfo(sapi::host::GrammarTables::stateHandle(rule, int32_t(s)), &info) != S_OK) std::abort();
      CoTaskMemFree(info.pTransitions);
    }
  }
  return 0;
}
