// A library that needsdep links against and that the loader cannot find.
extern "C" int testdep_Value(void) { return 7; }
