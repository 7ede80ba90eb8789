// A library whose dependency is missing at load time.
extern "C" int testdep_Value(void);
extern "C" int needsdep_Value(void) { return testdep_Value(); }
