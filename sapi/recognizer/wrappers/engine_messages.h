#pragma once
// The message callbacks the server hands the recognizer library with its
// grammars and contexts: the CE 6 edition writes each message to the debug
// output as a "KestErr: " line, the CE 5 edition writes nothing. Both
// answer 0, so a message never turns into a failure.
#include "runtime/qx_types.h"

QxResult GrammarCompileErrorCallback(const char16_t* message, void* context);
QxResult ContextErrorCallback(const char16_t* message, void* context);
