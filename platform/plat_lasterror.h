#pragma once
// The calling thread's last-error number, which the stand-ins set when a call
// fails, with the numbers callers of the package test for.
#include <cstdint>

namespace plat {

namespace error {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotEnoughMemory = 8;  // virtual memory exhausted
inline constexpr uint32_t kInvalidData = 13;     // e.g. a registry value without its terminator
inline constexpr uint32_t kOutOfMemory = 14;
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kInsufficientBuffer = 122;
inline constexpr uint32_t kModuleNotFound = 126;
inline constexpr uint32_t kProcNotFound = 127;
inline constexpr uint32_t kAlreadyExists = 183;  // a named object that existed already (success)
inline constexpr uint32_t kMoreData = 234;
inline constexpr uint32_t kNoMoreItems = 259;
inline constexpr uint32_t kFileInvalid = 1006;  // e.g. mapping an empty file
inline constexpr uint32_t kLibraryInitFailed = 1114;
inline constexpr uint32_t kInvalidLibrary = 1154;
inline constexpr uint32_t kLibraryNotFound = 1157;  // a library it needs is missing
inline constexpr uint32_t kUnsupportedType = 1630;  // a registry value of another type
}  // namespace error

uint32_t lastError();
void setLastError(uint32_t code);

}  // namespace plat
