#pragma once
// The factory functions an engine instance makes its engine factory with:
// a heap object of the recognizer library's factory over the language
// data, reached from then on through its factory interface (an interface
// pointer to Sapi5FactoryIface), or null when it cannot be made.
#include <cstdint>

#include "runtime/qx_types.h"
#include "sapi/recognizer/wrappers/data_file.h"

using FactoryFunction = const void* (*)(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record);

// A factory object allocated on the heap and built by the constructor over
// the data; when the constructor fails the storage is freed and the answer
// is null.
using FactoryConstructor = QxResult (*)(void* object, const void* data, uint32_t size);
const void* MakeEngineFactory(HeapHandle heap, const void* data, uint32_t size, FactoryConstructor constructor);

// The recognizer library's Sapi5Factory (in the CE 5 edition allocated by
// the server's own helper, which writes the heap into the object).
const void* CreateSapi5Factory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record);

// The CE 5 edition's logging factory (BrokeredLogFactory_Con), whose calls
// the logging library logs and whose StartLog makes the engine log.
const void* CreateLogSapi5Factory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record);

// The factory function for an engine whose token names a log file. The CE 6
// library offers no logging factory, so there this is CreateSapi5Factory:
// the engine runs without a log; the CE 5 edition's is CreateLogSapi5Factory.
FactoryFunction LoggingFactoryFunction();
