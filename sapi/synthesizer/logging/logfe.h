#pragma once
// The logging front end: every module of the text-to-speech server writes
// its diagnostic lines through logfe_OutText on a logger that may be absent.
// The front end finds the outside logging component through the broker (key
// "logging", version 0), decides from the component's broker tags whether a
// named logger is wanted and how it is configured, and forwards the lines.
// Without a logging component there is no logger and every call does
// nothing.
#include <cstdint>

#include "runtime/qx_broker.h"
#include "runtime/qx_types.h"

extern "C" {

// Output types of SetOutput.
enum { kLogOutputXml = 2, kLogOutputStdout = 4, kLogOutputPlain = 5 };

// Levels the server uses.
enum { kLogErrors = 0, kLogBeginEnd = 3, kLogDetails = 4, kLogTextDumps = 5 };

enum { kLogDirectoryChars = 512, kLogModules = 255 };

typedef struct LogFileParams {
  char directory[kLogDirectoryChars + 1];
  uint32_t maxBytes;
} LogFileParams;

// The outside component's table, version 0.
typedef struct LoggingInterface {
  uintptr_t reserved0[2];
  QxResult (*ClassOpen)(HeapHandle heap, CritsecClass lockClass, void** cls);
  QxResult (*ClassClose)(void* cls);
  QxResult (*ObjOpen)(void* cls, const char* name, void** instance);
  QxResult (*ObjClose)(void* instance);
  QxResult (*Disable)(void* instance);
  QxResult (*Enable)(void* instance);
  uintptr_t reserved8[4];
  QxResult (*SetEnabledModules)(void* instance, const uint16_t* modules, uint32_t count);
  QxResult (*SetLevel)(void* instance, uint32_t level);
  QxResult (*SetOutput)(void* instance, uint32_t type, const LogFileParams* params);
  uintptr_t reserved15;
  QxResult (*OutText)(void* instance, const char* module, uint32_t level, uint32_t reserved, const char* format,
                      ...);
} LoggingInterface;

typedef struct LogClass {
  HeapHandle heap;
  void* loggingClass;
  ResourceHandle resource;
  QxResult (*outText)(void* instance, const char* module, uint32_t level, uint32_t reserved, const char* format,
                      ...);
  const LoggingInterface* table;
  BrokerObject* broker;
} LogClass;

typedef struct Logger {
  void* instance;
  LogClass* logClass;
} Logger;

QxResult logfe_ClassOpen(HeapHandle heap, CritsecClass lockClass, BrokerObject* broker, LogClass** out);
QxResult logfe_ClassClose(LogClass* logClass);
QxResult logfe_ObjOpen(LogClass* logClass, const char* name, Logger** out);
QxResult logfe_ObjClose(Logger* logger);
QxResult logfe_Configure(LogClass* logClass, void* instance, const char* name);
QxResult logfe_OutText(Logger* logger, const char* module, uint32_t level, uint32_t reserved, const char* format,
                       ...) __attribute__((format(printf, 5, 6)));

// A second way to a logging back end, which nothing in the server uses:
// the library "logging.so" (in the directory, when given) and its logbe_
// functions.
typedef struct LogBackEnd LogBackEnd;
QxResult logfe_LoadBackEnd(HeapHandle heap, CritsecClass lockClass, const char* directory, LogBackEnd** out);
QxResult logfe_UnloadBackEnd(LogBackEnd* backEnd);
QxResult logfe_BackEndObjOpen(LogBackEnd* backEnd, const char* name, void** instance);
QxResult logfe_BackEndObjClose(LogBackEnd* backEnd, void* instance);
QxResult logfe_BackEndEnable(LogBackEnd* backEnd, void* instance);
QxResult logfe_BackEndDisable(LogBackEnd* backEnd, void* instance);
QxResult logfe_BackEndSetLevel(LogBackEnd* backEnd, void* instance, uint32_t level);
QxResult logfe_BackEndGetLevel(LogBackEnd* backEnd, void* instance, uint32_t* level);
QxResult logfe_BackEndSetEnabledModules(LogBackEnd* backEnd, void* instance, const uint16_t* modules,
                                        uint32_t count);
QxResult logfe_BackEndGetEnabledModules(LogBackEnd* backEnd, void* instance, uint16_t* modules, uint32_t* count);
QxResult logfe_BackEndSetOutput(LogBackEnd* backEnd, void* instance, uint32_t type, const LogFileParams* params);
QxResult logfe_BackEndGetOutputType(LogBackEnd* backEnd, void* instance, uint32_t* type);
QxResult logfe_BackEndGetOutputParams(LogBackEnd* backEnd, void* instance, LogFileParams* params);
QxResult logfe_BackEndOutText(LogBackEnd* backEnd, void* instance, const char* module, uint32_t level,
                              const char* text);
QxResult logfe_BackEndOutBinary(LogBackEnd* backEnd, void* instance, const char* module, uint32_t level,
                                const void* data, uint32_t size);

}  // extern "C"
