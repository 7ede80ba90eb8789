// A component library with several entries and versions. Versions 1 to 9
// are served; version 0 is refused; a table of version 7 has no create
// function and version 8's create function fails. The entries alpha_E0 to
// alpha_E10 fill one library's room in the broker's cache.
#include <cstdint>

#include "tests/runtime/broker/counter.h"

struct SafeHandle {
  void* ptr;
  uint32_t tag;
};

namespace {

int g_instance;

uint32_t create(void*, void*, SafeHandle* out) {
  ++brokertest_Counts()->creates;
  out->ptr = &g_instance;
  out->tag = brokertest::kInstanceTag;
  return 0;
}

uint32_t refuseCreate(void*, void*, SafeHandle*) { return brokertest::kCreateRefused; }

BrokerTestTable g_tables[10];

uint32_t serve(const char* component, uint32_t version, void** table) {
  ++brokertest_Counts()->entryCalls;
  if (version == 0 || version > 9) return brokertest::kEntryRefused;
  BrokerTestTable& t = g_tables[version];
  t.version = version;
  t.component = component;
  t.create = version == 7 ? nullptr : version == 8 ? refuseCreate : create;
  *table = &t;
  return 0;
}

}  // namespace

extern "C" {

// The platform's loader calls this on the first load (1) and the last free (0).
int DllMain(void*, uint32_t reason, void*) {
  if (reason == 1) ++brokertest_Counts()->loads;
  if (reason == 0) ++brokertest_Counts()->unloads;
  return 1;
}

uint32_t alpha_GetInterface(uint32_t version, void** table) { return serve("alpha", version, table); }
uint32_t alpha_GetOther(uint32_t version, void** table) { return serve("alpha-other", version, table); }

#define ALPHA_ENTRY(n) \
  uint32_t alpha_E##n(uint32_t version, void** table) { return serve("alpha-e" #n, version, table); }
ALPHA_ENTRY(0)
ALPHA_ENTRY(1)
ALPHA_ENTRY(2)
ALPHA_ENTRY(3)
ALPHA_ENTRY(4)
ALPHA_ENTRY(5)
ALPHA_ENTRY(6)
ALPHA_ENTRY(7)
ALPHA_ENTRY(8)
ALPHA_ENTRY(9)
ALPHA_ENTRY(10)

}  // extern "C"
