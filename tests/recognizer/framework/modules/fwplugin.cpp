// A library of the project's own for the dynamic-library wrapper's tests.
extern "C" int fwplugin_Answer(void) { return 42; }
