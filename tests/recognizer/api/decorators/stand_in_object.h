#pragma once
// An engine API object that stands in for the objects of the interfaces
// that only the decorators know: it answers Spa, Usw, Splitter (each with
// DataSink), SpellEng, SpellTree, SemRes, ITN, ITNCmp and AMResult (those
// its mask lets through), notes every call that reaches it as
// interface id x 100 + method number, and answers `answer`, with the
// outputs a test sets.
#include <cstddef>
#include <string>
#include <vector>

#include "recognizer/api/decorators/decorator_only_ifaces.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

namespace decotest {

struct StandIn {
  ApiObject base;
  const SpaIface* spa;
  const UswIface* usw;
  const SplitterIface* splitter;
  const DataSinkIface* sink;
  const SpellEngIface* spellEng;
  const SpellTreeIface* spellTree;
  const SemResIface* semRes;
  const ItnIface* itn;
  const ItnCmpIface* itnCmp;
  const AMResultIface* amResult;
  std::vector<int>* calls;
  uint64_t mask;  // bit id: the interface is answered
  QxResult answer;
  uint32_t status;      // ProcessData's status
  uint32_t frameBytes;  // GetFrameFormat's first output
  uint32_t taken;       // TakeResult's output
  uint16_t countA, countB;
  uint32_t items, subItems;
  uint32_t results;  // GetResult's count
  const char* language;
  const void* lastSecond;  // AMResult's second argument as it arrived
};

// A stand-in on the shared heap (a decorator made over it deletes it).
StandIn* newStandIn(std::vector<int>* calls, uint64_t mask = ~uint64_t(0));

}  // namespace decotest
