// A library that links against testmod, whose entry is testmod's own.
extern "C" int testmod_Answer(void);
extern "C" int withdep_Answer(void) { return testmod_Answer(); }
